#pragma once
// The label run: the addresses of a range of index positions as labels, on
// a print surface (printer, preview, PDF), as text for the clipboard, or
// into the label file beside the database (base path + ".ETI").
//
// Each run takes the range boxes as they stand (its start corrected them
// once, CorrectLabelRange) and reads the addresses at
// positions F..L into a scratch record (the shown address, currentRecord,
// currentPosition and the change flags stay as they are) and builds their
// labels; the 1st, 3rd, 5th … address read is a left label, the 2nd, 4th …
// a right one. An address that cannot be read is skipped: it gets no label
// and does not take a place in the pairing; when the run ends, a message
// tells how many were skipped (SkippedAddressesText). Between addresses the
// run asks whether to stop. The boxes of a run are in its result's ending,
// for the window to show when the run is over.

#include "LabelLayout.h"
#include "Outcome.h"
#include "PrintOutcome.h"

#include <QString>

#include <functional>

class Database;
class PrintSurface;

// Told after each index position: the pane fills its status panel with
// ProgressPercent(position, from, to). The pane sets it to 0 before the run
// and hides it afterwards.
using LabelProgress = std::function<void(int position, int from, int to)>;

struct LabelRunEnv {
    Database& db;
    // The overwrite question of the label file.
    AskFn ask;
    // The main window's caption: the title of the run's messages.
    QString caption;
    LabelProgress progress;
    // Asked between addresses by the text and file outputs (the surface
    // output asks the surface); true stops the run.
    std::function<bool()> cancelled;
};

struct LabelRunResult {
    enum class Status {
        Done, // every address of the range was output and the output ended
        Empty, // the corrected range holds no position; nothing was output
        Refused, // stopped before any output, after a message (no slot, margin
        // too large, write-protected folder)
        Declined, // the existing label file is kept: "Nein", or it is in use
        Cancelled, // stopped between addresses; the output is dropped
        Failed, // the label file could not be written, after a message; an
        // existing one is kept whole
    };
    Status status = Status::Done;
    int labels = 0; // labels output
    int skipped = 0; // addresses of the range that could not be read
    // Clipboard output: the whole text to put on the (cleared) clipboard.
    QString text;
    // The errno after Failed.
    int error = 0;
    // How the run ended, with its boxes: a refusal's or a failure's message,
    // the note on skipped addresses after a run that output its labels.
    // Done for Done; Declined for Empty, Declined and Cancelled (with the
    // in-use or link message where there is one); Protected for a folder
    // that may not be written; Failed otherwise.
    Outcome ending;

    // For a PdfFile document.
    PrintOutcome outcome() const
    {
        return status == Status::Done        ? PrintOutcome::Printed
               : status == Status::Cancelled ? PrintOutcome::Cancelled
                                             : PrintOutcome::NothingToPrint;
    }
};

// Printer, preview or PDF. Measures the print offsets on the surface (for
// the parameters' paper) and computes the line positions with the label
// font's size; a sheet without
// a slot or with a position beyond 16-bit twips is refused with a message
// before the surface is touched. An empty range prints nothing either. Else
// the first page is primed with the label font (PrimePrinterPage), the labels
// fill the slots page after page, on the first page from the label
// params.firstLabel names (FirstLabelNumber), and the document is ended; a cancelled run
// leaves it unended (the caller drops it).
LabelRunResult PrintLabels(PrintSurface& surface, const LabelParameters& params, const LabelRunEnv& env);

// The clipboard text: one block per pair (LabelPairText). The window clears
// the clipboard and puts result.text on it after a Done or Empty run.
LabelRunResult LabelsToText(const LabelParameters& params, const LabelRunEnv& env);

// The label file beside the database. A folder that cannot be written to is
// refused with the write-protection message. An existing file is replaced
// only after "Ja" to the overwrite question and when it is not in use
// (CheckFileReadable, with its own message); its read-only attribute is
// cleared. The new file is written beside it and renamed over it when
// complete, keeping the old one whole until then; a write failure is
// reported and the old file stays. Every pair is one LabelFileBlock, the
// text in Windows-1252. Afterwards the free space shown is refreshed.
LabelRunResult WriteLabelFile(const LabelParameters& params, const LabelRunEnv& env);

// The label file of the open database: its base path + ".ETI".
QString LabelFilePath(const Database& db);
// The caption of the file option: "-> " + the data file's name up to its last
// "." + ".ETI" ("-> KUNDEN.ETI").
QString LabelFileOptionCaption(const QString& dataFileName);

// The messages of the run (exact texts; the title is the main window's caption).
QString WriteProtectedText(); // "Achtung!" / "Das Speichermedium ist schreibgeschützt!" / …
QString NoLabelSlotText();
QString MarginTooLargeText();
QString SkippedAddressesText(int skipped);
QString LabelFileFailedText(const QString& path, int err);
