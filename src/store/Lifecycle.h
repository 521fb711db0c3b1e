#pragma once
// Switching, creating and copying databases: "Datenbank &neu",
// "Datenbank &laden", the database list, "Datenbank &kopieren" and the switch
// to the database an import has just written.
//
// A switch is all-or-nothing until the new data file is open and locked:
// every refusal before that leaves the old database open with its current
// address, its index and its flags as they were. From then on the old
// database is saved and closed and the new one becomes current.
//
// Each operation gives its ending as an Outcome, with the boxes the window
// shows (Show) in their order; questions go through the AskFn handed in,
// and the menu commands' dialogs through db.prompter(). What the main window
// shows besides goes through LifecycleView and the database's observer.

#include "Outcome.h"

#include <QString>

#include <vector>

class Database;
class HelpList;

// What the main window does for the lifecycle.
class LifecycleView {
public:
    virtual ~LifecycleView() = default;
    // File label: tag fileName, caption fileName fitted to the label; also
    // db.dataFileName = fileName.
    virtual void setFileLabel(const QString& fileName) = 0;
    // Folder label: tag folder, caption "Ordner: " + folder fitted; also
    // db.folder = folder.
    virtual void setFolderLabel(const QString& folder) = 0;
    // The help list rebuilt from the whole database (nothing while it is hidden).
    virtual void fillHelpList() = 0;
    // The help list emptied.
    virtual void emptyHelpList() = 0;
    // The help list entry of the current position refreshed after it was saved.
    virtual void refreshHelpEntry() = 0;
    // Puts path at the top of the database list and its submenu.
    virtual void addToDatabaseList(const QString& path) = 0;
    // The hourglass pointer on (true) or back to normal (false); always paired.
    virtual void setWaitCursor(bool on) = 0;

    // For the record operations, the sort and the reorganisation; each has
    // an empty default so a view without a help list needs none of them.
    // The entries of the help list in list order, null while it is hidden.
    virtual const HelpList* shownHelpList() const { return nullptr; }
    // The sort has put the index into list order: every entry of the shown
    // help list gets the item data of its new position (HelpList::renumber).
    virtual void renumberHelpList() { }
    // The help list as fillHelpList would leave it, after the addresses at
    // positions were saved or added and no other position changed
    // (HelpList::Update); a view may simply rebuild it.
    virtual void updateHelpEntries(const std::vector<int>& positions)
    {
        (void)positions;
        fillHelpList();
    }
    // The same after the index changed its order or its live range, the
    // records changedRecords written meanwhile (HelpList::Resync).
    virtual void resyncHelpList(const std::vector<int>& changedRecords)
    {
        (void)changedRecords;
        fillHelpList();
    }
    // The reorganisation wrote the live addresses in the order of the shown
    // help list: its entry k names position and record k + 1 now; the
    // records changedRecords (written before, or added behind the live
    // ones) are read again (HelpList::Reorganised).
    virtual void helpListReorganised(const std::vector<int>& changedRecords)
    {
        (void)changedRecords;
        fillHelpList();
    }
    // The focus to the first segment box ("Titel").
    virtual void focusFirstSegment() { }
};

// The view of a run without windows (the batch, tools, tests): nothing is
// shown; the file and folder labels' part in the database is done.
class HeadlessView final : public LifecycleView {
public:
    explicit HeadlessView(Database& db) : db_(db) { }
    void setFileLabel(const QString& fileName) override;
    void setFolderLabel(const QString& folder) override;
    void fillHelpList() override { }
    void emptyHelpList() override { }
    void refreshHelpEntry() override { }
    void addToDatabaseList(const QString&) override { }
    void setWaitCursor(bool) override { }

private:
    Database& db_;
};

// The hourglass through the view for the rest of a scope, back to normal on
// every way out.
class ViewWaitCursor {
public:
    explicit ViewWaitCursor(LifecycleView& view) : view_(view) { view_.setWaitCursor(true); }
    ~ViewWaitCursor() { view_.setWaitCursor(false); }
    ViewWaitCursor(const ViewWaitCursor&) = delete;
    ViewWaitCursor& operator=(const ViewWaitCursor&) = delete;

private:
    LifecycleView& view_;
};

// Room one address needs in a file written whole: its record and its index entry.
constexpr double kRoomPerAddress = 453;

// Switches to the database whose data file is fileName in folder, creating an
// empty data file when there is none. The base name is fileName up to its
// first period, the extension the text from that period cut to 4 characters
// ("ADR.ALT.WDB" opens the data file ADR.ALT with the index ADR.WID). A
// failure when refused (InUse for a data file another program holds,
// Protected for a folder that may not be written); the old database is then
// untouched. Once switched the outcome is a success, with the notes of its
// index and a failure to open the data file again among its boxes.
[[nodiscard]] Outcome OpenDatabase(Database& db, LifecycleView& view, const QString& fileName, const QString& folder);

// Switches to basePath + ".WDB", just written by an import; its index is
// deleted and built afresh from the data file in record order. A failure when
// the data file cannot be opened; the old database is then untouched.
[[nodiscard]] Outcome OpenImportedDatabase(Database& db, LifecycleView& view, const QString& basePath);

// What PrepareTargetFile does with a target that is there and may be replaced.
enum class ExistingTarget {
    Delete, // made writable and deleted
    ReplaceByRename, // made writable and left for the caller to rename the new file over it
};

// The check before a whole database file is written to target: the room the
// open database needs (entryCount × 453 bytes) against the free space shown
// (db.freeSpace) plus the size of a target that is there already, which must
// be readable and which ask must agree to overwrite (shownName + " existiert
// schon!" …). Done when the file may be written; Declined after "Nein".
[[nodiscard]] Outcome PrepareTargetFile(Database& db, const QString& target, const QString& shownName, const AskFn& ask,
                                        ExistingTarget existing = ExistingTarget::Delete);

// "Datenbank &kopieren": the open database's data file and index written
// under a name chosen in the save dialog. The copy is not opened and not put
// in the database list; both of its files are left read-only. Its index is
// named after the chosen name without its last extension, + ".WID" (a name
// without a period: the whole name + ".WID"). The data file's records after
// the index (those beyond the first 20000) go with the copy. Both files are
// written completely before either takes its name; stopped at any moment,
// the target is the old copy, absent, or the whole new copy. The dialog and
// the overwrite question go through db.prompter(); Declined when cancelled.
[[nodiscard]] Outcome CopyDatabase(Database& db, LifecycleView& view);

// "Datenbank &neu": save dialog "Datei neu anlegen", then OpenDatabase.
[[nodiscard]] Outcome NewDatabase(Database& db, LifecycleView& view);
// "Datenbank &laden": open dialog, then OpenDatabase.
[[nodiscard]] Outcome LoadDatabase(Database& db, LifecycleView& view);
// An item of "Datenbank-Liste": the full path split at its last '/'.
[[nodiscard]] Outcome OpenListedDatabase(Database& db, LifecycleView& view, const QString& path);

// The import of the program's own ASCII format (.DBK): the file fileName in
// folder converted from code page 850 into the data file folder + the name
// up to its first period + ".WDB", which becomes the open database. The
// source must fit into the free space shown; an existing target is replaced
// only after ask agrees to "… existiert schon!" and when it is free; without
// one, a stale index of its name is removed. The new data file is written
// beside its target and takes its name when complete; until then the old
// database stays open and the target whole. The .IDX of the ASCII save is
// not read: the index is loaded as for any database opened. A success when
// switched, its file the new data file.
[[nodiscard]] Outcome ImportAsciiDatabase(Database& db, LifecycleView& view, const QString& folder,
                                          const QString& fileName, const AskFn& ask);
