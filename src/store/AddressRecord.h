#pragma once
// One address: fifteen text segments of exactly 30 characters.
//
// Record layout in the data file (.WDB, no header, records numbered from 1,
// record n at byte 450 × (n − 1)); every segment is 30 Windows-1252 bytes,
// padded on the right with spaces:
//
//   offset  size  AdrSeg  segment
//   0       30    2       Nachname (stored first)
//   30      30    0       Titel
//   60      30    1       Vorname
//   90      30    3       Anrede
//   120     30    4       Firma 1
//   150     30    5       Firma 2
//   180     30    6       Firma 3
//   210     30    7       Straße
//   240     30    8       Postfach
//   270     30    9       Plz
//   300     30    10      Ort
//   330     30    11      Land
//   360     30    12      Telefon
//   390     30    13      Telefax
//   420     30    14      Notiz

#include <QByteArrayView>
#include <QString>

#include <array>

// Display order of the segments (the order of the edit boxes and of every list).
enum class AdrSeg : int {
    Titel,
    Vorname,
    Nachname,
    Anrede,
    Firma1,
    Firma2,
    Firma3,
    Strasse,
    Postfach,
    Plz,
    Ort,
    Land,
    Telefon,
    Telefax,
    Notiz
};

constexpr int kSegmentCount = 15;
constexpr int kSegmentWidth = 30;
constexpr int kRecordSize = 450;
// Capacity of a database: index entries, live plus deleted.
constexpr int kMaxEntries = 20000;

// The caption of a segment in the main window, "Titel:" … "Notiz:".
QString SegmentCaption(int seg);
// The stored slot of each segment (display index): the last name first.
inline constexpr std::array<int, kSegmentCount> kStoredSlot = {1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
// Byte offset of a segment (display index) inside the record.
constexpr int SegmentOffset(int seg)
{
    return kStoredSlot[size_t(seg)] * kSegmentWidth;
}

// length / unit rounded to the nearest whole number, an exact half to the even one.
qint64 RoundedCount(qint64 length, qint64 unit);

// Blanks are the padding of every segment: these trim the space character
// only; other white space is part of the text.
QString TrimBlanks(const QString& text);
QString TrimLeadingBlanks(const QString& text);
QString TrimTrailingBlanks(const QString& text);

struct AddressRecord;
// A segment as letters, lists and tables use it: record space never written
// (NUL) counts as blank, and the blanks on both sides are removed.
QString CleanedSegment(const AddressRecord& record, AdrSeg seg);
// The same from a segment's stored Windows-1252 bytes.
QString CleanedSegment(QByteArrayView stored);
// Stored segment bytes without the blanks (space or NUL) on both sides:
// CleanedSegment gives the same text for them as for the whole segment.
QByteArrayView BlankTrimmed(QByteArrayView stored);

struct AddressRecord {
    std::array<char, kRecordSize> bytes;

    AddressRecord() { clear(); }
    // 450 spaces.
    void clear();
    // The segment without trailing spaces (leading spaces kept).
    QString segment(int seg) const;
    QString segment(AdrSeg seg) const { return segment(int(seg)); }
    // The stored 30 bytes.
    QByteArrayView rawSegment(int seg) const;
    // Stores text padded with spaces to 30 characters or cut to its first 30.
    void setSegment(int seg, const QString& text);
    void setSegment(AdrSeg seg, const QString& text) { setSegment(int(seg), text); }

    bool operator==(const AddressRecord&) const = default;
};

// The stored 450 bytes of one address wherever they are: in a record, or in
// a block read from the data file, which the exports read without a copy.
class RecordView {
public:
    explicit RecordView(const char* bytes) : bytes_(bytes) { }
    RecordView(const AddressRecord& record) : bytes_(record.bytes.data()) { }
    const char* bytes() const { return bytes_; }
    // The stored 30 bytes.
    QByteArrayView rawSegment(int seg) const { return {bytes_ + SegmentOffset(seg), kSegmentWidth}; }
    QByteArrayView rawSegment(AdrSeg seg) const { return rawSegment(int(seg)); }

private:
    const char* bytes_;
};
