#pragma once
// The operations that rewrite the whole database: "&Reorganisation" removes
// the addresses marked deleted for good, "&Sortieren" puts the browse order
// into the help list's order, and "Vennacor-Format (ASCII)" saves the database
// in the OEM character set as a .DBK/.IDX pair.
//
// Each gives its ending as an Outcome (the boxes the window shows, in their
// order); questions go through the AskFn handed in, what the main window
// shows besides through LifecycleView and the database's observer.

#include "Outcome.h"

#include <QString>

#include <functional>

class Database;
class LifecycleView;

// The moments of a reorganisation at which its files change on the disk.
enum class ReorganiseStep {
    TempWritten, // basePath.TMP holds the live addresses and is on the disk
    BeforeRename, // the .TMP is about to take the data file's name
    Renamed, // the .TMP is the data file now
};
// Called at each step, for tests that look at the files half-way or make a
// step fail: 0 goes on; at TempWritten and BeforeRename an errno stops the
// reorganisation there as if the system had reported it; at Renamed the
// answer is not used, the data file is replaced by then.
using ReorganiseProbe = std::function<int(ReorganiseStep)>;

// "&Reorganisation": after the question "Möchten Sie die als gelöscht markier-"
// / "ten Datensätze endgültig entfernen?", writes the live addresses to
// basePath + ".TMP" (in the help list's order while it is shown, in position
// order otherwise) and puts that file in the data file's place in one rename.
// Afterwards there are no deleted entries, entry k names record k, the data
// file is liveCount × 450 bytes long and position 1 is shown; the index file
// follows at its next writing moment (an old index file that the new data
// file would trust, its length matching by chance, is removed before the
// rename). The records of a data file beyond its first 20000 follow the live
// addresses unchanged, and as many of them become entries as the index has
// room for.
//
// Until the rename the old data file is untouched, and the rename replaces it
// in one step: at no moment is a database on the disk that opens with fewer
// addresses than before. A failure ends with "Die gewünschte Datei kann nicht
// gespeichert werden!" and the system's text; before the rename it leaves the
// database as it was. Declined after "Nein" or with nothing to write.
[[nodiscard]] Outcome Reorganise(Database& db, LifecycleView& view, const AskFn& ask,
                                 const ReorganiseProbe& probe = {});

// "&Sortieren": the index entries of the live addresses put into the order of
// the shown help list (the item at row k names the new position k + 1), the
// help list renumbered to match, position 1 shown. The deleted entries stay
// where they are. Nothing happens while the help list is hidden. criterion is
// the name of the help list's segment for the status line ("Nachname").
void SortByHelpList(Database& db, LifecycleView& view, const QString& criterion);

// "Vennacor-Format (ASCII)": basePath + ".DBK", the data file's records at
// their own record numbers (deleted ones included, and those beyond the first
// 20000) in code page 850, and basePath + ".IDX", the index entries as they
// are; both left read-only, both written whole before either takes its name. An
// existing .DBK is replaced only after ask agrees to "… existiert schon!".
// The open database is not changed. The caller holds the hourglass pointer.
// A success tells so (information) and names the .DBK as its file.
[[nodiscard]] Outcome SaveAsciiCopy(Database& db, LifecycleView& view, const AskFn& ask);
