#pragma once
// What the export selection pane hands to the command it starts: the chosen
// segments, the range, the delimiter and the character set; and what the
// command shows back on the pane while it runs.

#include "AddressRecord.h"
#include "Progress.h"

#include <QString>

#include <array>
#include <span>

// The thirteen segment boxes of the pane by their numbers: the export
// procedures and the overview table read them by these numbers.
enum class ExportBox : int {
    Titel = 0,
    Vorname = 1,
    Nachname = 2,
    Firma = 3,
    Strasse = 4,
    Postfach = 5,
    Plz = 6,
    Ort = 7,
    Land = 8,
    Telefon = 9,
    Telefax = 10,
    Notiz = 11,
    Anrede = 12
};
constexpr int kExportBoxCount = 13;

// The segments a box stands for: "Firma" the three company lines, every
// other box its own segment.
std::span<const AdrSeg> SegmentsOfBox(ExportBox box);

struct ExportChoice {
    std::array<bool, kExportBoxCount> boxes{};
    bool cumulative = false; // KtrKumulus: "Anschrift und Anrede" field of the MS-Word merge export
    int from = 1; // first index position, already corrected by the pane
    int to = 0; // last index position (to < from: nothing but the header)
    QString delimiter; // TxtExportTrZeichen as typed (free delimiter only)
    bool ascii = false; // OptionASCII: write in the DOS code page

    bool box(ExportBox b) const { return boxes[size_t(b)]; }
};

// The pane's title line and fill bar, written by the running command.
class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    virtual void setTitle(const QString& title) = 0;
    virtual void setPercent(int percent) = 0;
};
