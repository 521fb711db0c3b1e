#pragma once
// Printing the letter template: a test print (one letter with placeholders
// for the recipient) or a mail merge (one letter for each address of a range
// of index positions of the open database).
//
// Layout of one letter, in twips from the sheet's edges (DistanceTwips of the
// template's distance boxes; every position minus PrintOffsetX / PrintOffsetY
// on the surface). Each block's left edge is the surface's origin, so every
// line of a block starts there; Arial, plain.
//
//   block        left edge                 top            size  text
//   sender       LeftMargin                TopSender      11    segment 0
//   additional   LeftExtra                 TopExtra       11    segment 1
//   recipient    LeftMargin                TopRecipient   10    the recipient block, then a line break
//   references   LeftMargin + 0, 1758,     TopReference   11    segments 2, 3, 4, 5; with the switch
//                3345, 6294                                     set, each label 190 above the line
//                                                               its value ended on, in 7 pt
//   salutation   LeftMargin                TopSalutation  11    segment 7 + the Anrede (a "," appended
//                                                               unless empty or ending with ",")
//   body         LeftMargin                TopBody        11    segment 8, line by line
//
// Body and page breaks: T = 800 − PrintOffsetY (the top of continuation
// pages), B = the bottom distance − PrintOffsetY (T when that box is empty),
// pitch 246 (the font's line height where that is taller). With Y the body's
// top, P = round((printable height − 2T) / pitch) lines per continuation
// page and C = round((B + Y − T) / pitch − 1) to start
// (halves to even). Before each line: when C > P the page is broken, primed
// (PrimePrinterPage, LetterRun), "- n -" printed at y = T, 8100 right of
// the body's left edge, and C = 0; then the line is printed and C goes up.
// The body's pages are numbered from 1 in every letter; page 1 shows no number.

#include "LabelLayout.h"
#include "LetterTemplate.h"
#include "Outcome.h"
#include "PrintOutcome.h"

#include <QString>

#include <functional>

class Database;
class PrintSurface;

enum class LetterRunMode { TestPrint, MailMerge };

// The range boxes "von :" and "bis :": 1-based index positions as typed.
struct LetterRange {
    QString from;
    QString to;
};
// The window sets them when it opens: "1" and the number of addresses.
LetterRange InitialLetterRange(int count);
// The correction every mail merge makes first, written back into the boxes:
// "von" below 1 or "bis" below "von" makes "von" "1"; then "bis" above count
// or below "von" makes "bis" count.
LabelRange CorrectLetterRange(LetterRange& range, int count);

struct LetterRunEnv {
    Database* db = nullptr; // the open database (mail merge)
    // The letter window's caption: the title of the run's messages.
    QString caption;
    // The status line: "Druck der Seite n..." at a page break, "" between letters.
    std::function<void(const QString&)> status;
    // Told after each index position of a mail merge.
    std::function<void(int position, int from, int to)> progress;
};

struct LetterRunResult {
    enum class Status {
        Done, // every letter printed and the document ended
        Empty, // no letter to print (an empty range); nothing drawn
        Cancelled, // stopped between letters; the document is left unended
    };
    Status status = Status::Done;
    int letters = 0; // letters printed
    int skipped = 0; // addresses of the range that could not be read
    // How the run ended, with its box: Done for Done, Declined otherwise;
    // the note on skipped addresses among its boxes.
    Outcome ending;
    PrintOutcome outcome() const
    {
        return status == Status::Done        ? PrintOutcome::Printed
               : status == Status::Cancelled ? PrintOutcome::Cancelled
                                             : PrintOutcome::NothingToPrint;
    }
};

// The question before a run, OK/Cancel with the exclamation icon and the
// caption as title, asked through ask; true for OK.
bool ConfirmLetterRun(const AskFn& ask, LetterRunMode mode, const QString& caption);

// The run on a fresh surface: measures the print offsets, primes the first
// page for the letter run and prints the letters, each on new sheets and
// none after the last, then ends the document. A mail merge corrects the
// range first (written back); an address that cannot be read gets no letter
// and is counted, and the count is reported in the result's ending
// (information icon, caption as title). The surface's cancel check is asked before every
// letter after the first.
LetterRunResult PrintLetter(PrintSurface& surface, const LetterTemplate& letter, LetterRunMode mode, LetterRange& range,
                            const LetterRunEnv& env);

// One letter on the current page (primed), the recipient block and Anrede
// given; in a test print the placeholders. For the run and for tests.
void PrintOneLetter(PrintSurface& surface, const LetterTemplate& letter, const QString& recipient,
                    const QString& salutationRemainder, const std::function<void(const QString&)>& status = {});

// The salutation remainder of an address's Anrede: "," appended unless it
// is empty or already ends with ",".
QString SalutationRemainder(const QString& anrede);

// Texts.
extern const QString kRecipientPlaceholder; // "   « Adresse des Empfängers »"
extern const QString kAnredePlaceholder; // " « Anrede »"
QString ConfirmRunText(LetterRunMode mode);
QString PagePrintingText(int page); // "Druck der Seite 2..."
QString PageNumberText(int page); // "- 2 -"
QString SkippedLettersText(int skipped);
