#pragma once
// The commands of the "&Adresse" menu that change the set of addresses or
// move to one: "Datensatz &einfügen", "Datensatz &kopieren",
// "Datensatz &löschen", "Datensätze &retten" and "Angabe &suchen".
//
// They work on the open database through its primitives and give their
// ending as an Outcome (the box a refusal or a search without a find shows);
// questions go through the AskFn handed in, what the main window shows
// besides through LifecycleView and the database's observer. All four
// changing commands set indexChanged, so the index file is rewritten at its
// next writing moment.

#include "Outcome.h"

#include <QString>

#include <functional>
#include <optional>

class Database;
class LifecycleView;

// "Datensatz &einfügen": a blank address after the last live one, reusing
// the record of the first deleted entry when there is one, stored at once and
// shown. Refused with "Der Speicherplatz ist nicht ausreichend!" when the free
// space shown is below 453 bytes and no deleted entry can be reused, and with
// "Maximale Datensatz-Anzahl erreicht!" at 20000 entries (deleted ones count).
[[nodiscard]] Outcome InsertRecord(Database& db, LifecycleView& view);
// "Datensatz &kopieren": the same with what the segment boxes show as the new
// address.
[[nodiscard]] Outcome CopyRecord(Database& db, LifecycleView& view);

// "Datensatz &löschen": after the question, marks the entry of the current
// position as deleted, brings the deleted entries behind the live ones with
// SortByStatus and shows position 1. Deleting the only live address leaves
// it live and blank instead (a database always shows one address). Declined
// after "Nein".
[[nodiscard]] Outcome DeleteRecord(Database& db, LifecycleView& view, const AskFn& ask);

// Brings the entries lo..hi marked deleted behind the live ones, comparing
// status bytes only (0x20 before 0xFF). It is the quicksort the browse order
// has always gone through: equal entries are swapped too, so every deletion
// also reorders the live addresses, and the order it leaves is the order the
// user browses in afterwards. scratchTable position 1 is the swap cell.
void SortByStatus(Database& db, int lo, int hi);

// "Datensätze &retten": after the question, every entry becomes live again;
// the restored addresses keep their places at the end of the order.
// Declined after "Nein".
[[nodiscard]] Outcome RestoreDeleted(Database& db, LifecycleView& view, const AskFn& ask);

// "Angabe &suchen": asks for the term (nullopt: cancelled) and looks for it,
// case-insensitive, in the addresses after the current position up to the
// last live one, without wrapping around; from the last or the second-to-last
// position it searches from position 1. A found address becomes current; when
// none matches, the outcome is Declined with "»" + term + "« nicht
// gefunden!" and the shown address, its position and currentRecord stay as
// they were (cancelled: Declined without a box).
//
// Each address is searched as one text: its fifteen segments in display order
// at their full stored width of 30 characters, a blank after each except
// after Firma 1, Firma 2 and Notiz. An address that is all blanks is never
// found, so an empty term finds the next address that is not blank.
[[nodiscard]] Outcome SearchRecord(Database& db, LifecycleView& view,
                                   const std::function<std::optional<QString>()>& askSearchTerm);
