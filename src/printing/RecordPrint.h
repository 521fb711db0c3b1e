#pragma once
// The current address as plain text (for the clipboard and the record
// printing), and the record printing itself: the address on one page.

#include "PrintOutcome.h"

#include <QString>
#include <QStringList>

class Database;
class PrintSurface;

// The address given by its fifteen segment texts (display order; missing
// ones count as empty) as lines, each followed by CR LF; blanks on both
// sides of every segment are removed. In this order, each line left out
// when it would be empty:
//   Titel + " " (if any), Vorname + " " (if any), Nachname
//   "Anrede: " + Anrede
//   Firma 1, Firma 2, Firma 3, Straße, Postfach (one line each)
//   Plz + " " (if any), Ort — if either is set
//   Land
//   "Tel.: " + Telefon, "Fax: " + Telefax, "Notiz: " + Notiz
// An address whose segments are all empty gives the empty text.
QString RecordText(const QStringList& segments);
// The same over the texts of the segment boxes of the open database.
QString RecordText(const Database& db);

// Prints the address shown (its segment boxes) on one page of surface, after
// the print-font pane was confirmed, in the font selected on the surface:
// at x = 900 twips from the printable area's left edge and y = 900 from its
// top, caption, date, "Datei: " with the data file's path, an empty line and
// the record text; then ends the document. An address that is all empty
// prints nothing and leaves the surface untouched (NothingToPrint).
// caption is the main window's caption, date today's date ("dd.mm.yyyy").
PrintOutcome PrintRecord(PrintSurface& surface, const Database& db, const QString& caption, const QString& date);
