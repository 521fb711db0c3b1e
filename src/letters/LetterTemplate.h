#pragma once
// The content of the form-letter window: a title, nine text segments laid
// out like a business letter, the switch for the labels of the reference
// line and ten page distances in centimetres, with a changed mark per
// segment. The window mirrors these values in its boxes; the store and the
// letter run work on this object alone.
//
// Segments (index, role, maximum length):
//   0 sender address 255, 1 additional block (company or date) 255,
//   2..5 reference values under "Ihre Zeichen", "Ihre Nachricht vom",
//   "Unser Zeichen", "Datum" 20 each, 6 subject 100, 7 salutation opening 30,
//   8 body 61440.
// Distances (index, box, factory value): 0..6 the tops of sender, additional
// block, recipient, reference line, subject, salutation and body
// (TxtObererRand 0..6: "01,70", "01,30", "06,00", "10,10", "11,50", "13,20",
// "14,00"); 7 the left edge of every block but the additional one ("03,00"),
// 8 the additional block's left edge ("11,00"), 9 the body's bottom distance
// on the first page ("03,00") (TxtLinkerRand 0..2).

#include <QString>

#include <array>
#include <optional>

constexpr int kLetterSegments = 9;
constexpr int kLetterDistances = 10;

enum LetterSegment {
    SegSender = 0,
    SegExtra = 1,
    SegRef1 = 2, // "Ihre Zeichen"
    SegRef2 = 3, // "Ihre Nachricht vom"
    SegRef3 = 4, // "Unser Zeichen"
    SegRef4 = 5, // "Datum"
    SegSubject = 6,
    SegSalutation = 7,
    SegBody = 8,
};

enum LetterDistance {
    TopSender = 0,
    TopExtra = 1,
    TopRecipient = 2,
    TopReference = 3,
    TopSubject = 4,
    TopSalutation = 5,
    TopBody = 6,
    LeftMargin = 7, // "Bundsteg"
    LeftExtra = 8,
    BottomBody = 9, // "cm Abstand unten"
};

// Longest text each segment box takes.
constexpr std::array<int, kLetterSegments> kSegmentMaxLength = {255, 255, 20, 20, 20, 20, 100, 30, 61440};
// Longest text a distance box takes (its store column holds 5).
constexpr int kDistanceBoxLength = 6;
// The factory value of each distance box (its tag; a double-click restores it).
extern const std::array<QString, kLetterDistances> kFactoryDistances;
// The labels printed above the reference values when the switch is set.
extern const std::array<QString, 4> kReferenceLabels;

class LetterTemplate {
public:
    // Empty title and segments, switch off, factory distances, nothing marked.
    LetterTemplate();

    // The content of a newly created store: segment 5 today's date, segment 6
    // "Betr.:" TAB CR LF TAB CR LF, segment 7 "Sehr geehrt", the rest empty,
    // factory distances; segments 0, 5, 6 and 7 marked, so the first save
    // stores them; the title stays empty. today is "dd.mm.yyyy".
    static LetterTemplate NewStoreDefaults(const QString& today);
    // "Brief vom " + today: the title shown when the stored one is empty.
    static QString DefaultTitle(const QString& today);

    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    // "&Titel des Briefes": an answer that is not empty becomes the title;
    // every use (any answer, a cancel too) marks segment 0.
    void useTitleInput(const std::optional<QString>& answer);

    const QString& segment(int i) const { return segments_[size_t(i)]; }
    // Any change of a segment's text marks it (also one back to the old text).
    void setSegment(int i, const QString& text);
    bool changed(int i) const { return changed_[size_t(i)]; }
    void setChanged(int i, bool on) { changed_[size_t(i)] = on; }
    void clearChangedMarks() { changed_.fill(false); }
    // "&Neu..." answered Yes: all nine segments empty and marked; title,
    // switch and distances stay.
    void clearSegments();

    bool referenceLabels() const { return referenceLabels_; }
    void setReferenceLabels(bool on) { referenceLabels_ = on; }

    const QString& distance(int k) const { return distances_[size_t(k)]; }
    // Any change of a distance box marks segment 0.
    void setDistance(int k, const QString& text);
    // A double-click on a distance box: its factory value back (a change).
    void restoreFactoryDistance(int k) { setDistance(k, kFactoryDistances[size_t(k)]); }

    bool operator==(const LetterTemplate&) const = default;

private:
    QString title_;
    std::array<QString, kLetterSegments> segments_;
    std::array<bool, kLetterSegments> changed_{};
    bool referenceLabels_ = false;
    std::array<QString, kLetterDistances> distances_;
};

// A distance box's text in whole twips from the sheet's edge: the first
// comma read as the decimal point, the number at its start times 567,
// rounded to the nearest whole number with a half to the even neighbour.
// An empty or unreadable text is 0. nullopt only for an empty text when
// emptyIsNone (the bottom distance then takes another value).
std::optional<int> DistanceTwips(const QString& text, bool emptyIsNone = false);
