#pragma once
// The address list: every live address of the open database, in browse
// order, as a three-column table (position, address block, person block)
// with a page header (page label between two rules) and a footer (caption,
// data file name, date) on every page.
//
// Layout, in twips of the printable area; T = |900 − PrintOffsetY| after
// measuring the offsets, and y = 0 lies T below the printable area's top:
//   columns   position at x = 1800 (preceded by one blank), address block at
//             3000, person block at 7300; rules from 1800 to 10800
//   header    rule at y = 0; 30 below it the label "- N -" ending at 10800;
//             a rule under it; one empty line
//   entry     printed at the current y when it ends at least 600 above the
//             printable area's bottom, otherwise whole on the next page;
//             a rule 110 below it, the next entry 220 below it
//   footer    7 pt, 200 above the printable area's bottom: caption, file
//             name, "¦", date, one blank between each
// The body font is Arial 10 pt.

#include "PrintOutcome.h"

#include <QString>

#include <functional>

class Database;
class PrintSurface;
struct AddressRecord;

// The non-empty ones of Firma 1..3, Postfach, Straße, the postcode line
// (Plz + " " + Ort, or Ort alone) and Land, joined by CR LF.
QString ListAddressBlock(const AddressRecord& record);
// Always seven lines: Titel, Vorname, Nachname, an empty line,
// "Tel.: " + Telefon, "Fax: " + Telefax, "Notiz: " + Notiz.
QString ListPersonBlock(const AddressRecord& record);

// Told after each printed entry: its position and the number of entries.
using ListProgress = std::function<void(int position, int count)>;

// Prints the list of db's live addresses (positions 1..liveCount) on a
// fresh surface and ends the document. Addresses are read into a scratch
// record; the address shown and its boxes stay as they are, and a position
// that cannot be read repeats the address read before it. Before every
// entry the surface is asked whether to stop; then the document is left
// unended and Cancelled is given (the caller drops the output).
// caption is the main window's caption, date today's date ("dd.mm.yyyy").
// Measures the print offsets first (MeasurePrintOffsets).
PrintOutcome PrintAddressList(PrintSurface& surface, Database& db, const QString& caption, const QString& date,
                              const ListProgress& progress = {});
