#pragma once
// An open database in a temp folder with a recording stand-in for the main
// window (a real help list, the calls it receives) and for its displays, as
// the store tests of the record operations and the reorganisation use it.

#include "Database.h"
#include "HelpList.h"
#include "Lifecycle.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// Opens KUNDEN.WDB in folder (a path without the closing '/') the way
// start-up opens it: the names set, the data file opened, the index loaded.
// Gives whether the data file is open.
inline bool OpenLikeStartUp(Database& db, const QString& folder)
{
    db.basePath = folder + QStringLiteral("/KUNDEN");
    db.dataFileName = QStringLiteral("KUNDEN.WDB");
    db.folder = folder + QLatin1Char('/');
    db.dataFile = db.OpenDataFile(db.dataFilePath());
    const bool opened = db.dataFile.isOpen();
    db.LoadIndex();
    return opened;
}

// A database of its own in a temp folder, opened from the files a test
// writes there.
struct TempDatabase {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<Database> db;

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString wdb() const { return path(QStringLiteral("KUNDEN.WDB")); }
    QString wid() const { return path(QStringLiteral("KUNDEN.WID")); }

    // Writes KUNDEN.WDB and, unless index is null, KUNDEN.WID, and opens them
    // the way start-up does (no record shown yet). Gives whether the data
    // file is open.
    bool open(const QByteArray& data, const QByteArray& index = QByteArray())
    {
        if (!TestFiles::Write(wdb(), data) || (!index.isNull() && !TestFiles::Write(wid(), index)))
            return false;
        return openWritten();
    }
    // Opens the files already in the folder the way start-up does.
    bool openWritten()
    {
        db = std::make_unique<Database>(prompter);
        return OpenLikeStartUp(*db, dir.path());
    }
};

// The main window as far as the store operations see it.
class FakeView final : public LifecycleView {
public:
    explicit FakeView(Database& db) : db_(db) { }
    void setFileLabel(const QString& fileName) override { db_.dataFileName = fileName; }
    void setFolderLabel(const QString& folder) override { db_.folder = folder; }
    void fillHelpList() override
    {
        calls << QStringLiteral("fill");
        if (criterion >= 0)
            list.RefreshFull(db_, criterion);
    }
    void emptyHelpList() override { list.clear(); }
    void refreshHelpEntry() override
    {
        calls << QStringLiteral("entry");
        if (criterion >= 0)
            list.RefreshSingle(db_, criterion, db_.currentPosition);
    }
    void addToDatabaseList(const QString&) override { }
    void setWaitCursor(bool on) override { calls << (on ? QStringLiteral("wait") : QStringLiteral("normal")); }
    const HelpList* shownHelpList() const override { return criterion >= 0 ? &list : nullptr; }
    void renumberHelpList() override
    {
        calls << QStringLiteral("renumber");
        list.renumber();
    }
    void helpListReorganised(const std::vector<int>& changedRecords) override
    {
        calls << QStringLiteral("reorganised");
        list.Reorganised(db_, criterion, changedRecords);
    }
    void focusFirstSegment() override { calls << QStringLiteral("focus"); }

    // Shows the list for a segment (−1 hides it).
    void show(int seg)
    {
        criterion = seg;
        list.clear();
        if (seg >= 0)
            list.RefreshFull(db_, seg);
    }

    int criterion = -1;
    HelpList list;
    QStringList calls;

private:
    Database& db_;
};

struct RecordingDisplays final : DatabaseObserver {
    void statusText(const QString& text) override { status << text; }
    void liveCountShown(int n) override { liveCount = n; }
    void scrollRangeShown(int n) override { scrollMaximum = n; }
    void scrollPositionShown(int p) override { position = p; }
    QStringList status;
    int liveCount = -1;
    int scrollMaximum = -1;
    int position = -1;
};

struct StoreEnv {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    Database db{prompter};
    FakeView view{db};
    RecordingDisplays displays;

    StoreEnv() { db.setObserver(&displays); }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString wdb() const { return path(QStringLiteral("KUNDEN.WDB")); }
    QString wid() const { return path(QStringLiteral("KUNDEN.WID")); }
    QString tmp() const { return path(QStringLiteral("KUNDEN.TMP")); }

    // KUNDEN.WDB opened the way start-up opens it, plenty of free space shown.
    void start(const std::vector<AddressRecord>& records, const QByteArray& index = {})
    {
        QVERIFY(TestFiles::Write(wdb(), TestFiles::Records(records)));
        if (!index.isEmpty())
            QVERIFY(TestFiles::Write(wid(), index));
        QVERIFY(OpenLikeStartUp(db, dir.path()));
        db.ShowRecord();
        db.freeSpace = 1e9;
        settle();
    }
    // Forgets what was shown and called so far.
    void settle()
    {
        prompter.clear();
        view.calls.clear();
        displays = RecordingDisplays();
    }
    // The record numbers at positions 1..entryCount.
    std::vector<int> order() const
    {
        std::vector<int> records;
        for (int k = 1; k <= db.entryCount; ++k)
            records.push_back(db.indexTable[size_t(k)].recordNumber);
        return records;
    }
};
