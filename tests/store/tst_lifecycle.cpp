// Creating, opening, switching and copying databases and the database list,
// on real files in temp folders with scripted dialogs.

#include "Database.h"
#include "DatabaseList.h"
#include "FileHelpers.h"
#include "Lifecycle.h"
#include "LockedFile.h"
#include "RecordOperations.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

// Records what the lifecycle asks of the main window.
class FakeView final : public LifecycleView {
public:
    explicit FakeView(Database& db) : db_(db) { }
    void setFileLabel(const QString& fileName) override
    {
        calls << QStringLiteral("file ") + fileName;
        db_.dataFileName = fileName;
    }
    void setFolderLabel(const QString& folder) override
    {
        calls << QStringLiteral("folder ") + folder;
        db_.folder = folder;
    }
    void fillHelpList() override { calls << QStringLiteral("fill"); }
    void emptyHelpList() override { calls << QStringLiteral("empty"); }
    void refreshHelpEntry() override { calls << QStringLiteral("entry"); }
    void addToDatabaseList(const QString& path) override
    {
        calls << QStringLiteral("list ") + path;
        list.AddToDatabaseList(path);
    }
    void setWaitCursor(bool on) override { calls << (on ? QStringLiteral("wait") : QStringLiteral("normal")); }

    QStringList calls;
    DatabaseList list;

private:
    Database& db_;
};

// The count label, the scroll bar maximum and the status line.
struct Displays final : DatabaseObserver {
    void liveCountShown(int n) override { liveCount = n; }
    void scrollRangeShown(int n) override { scrollMaximum = n; }
    void statusText(const QString& text) override { status << text; }
    int liveCount = -1;
    int scrollMaximum = -1;
    QStringList status;
};

struct Env {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    Database db{prompter};
    FakeView view{db};
    Displays displays;

    Env() { db.setObserver(&displays); }
    QString folder() const { return dir.path() + QLatin1Char('/'); }
    QString path(const QString& name) const { return folder() + name; }

    // Opens name (base name up to the first period) the way start-up does.
    void start(const QString& name, const std::vector<AddressRecord>& records, const QByteArray& index = {})
    {
        const QString base = name.left(name.indexOf(QLatin1Char('.')));
        QVERIFY(Write(path(name), Records(records)));
        if (!index.isEmpty())
            QVERIFY(Write(path(base + QStringLiteral(".WID")), index));
        db.basePath = path(base);
        db.dataExtension = name.mid(name.indexOf(QLatin1Char('.')));
        db.dataFileName = name;
        db.folder = folder();
        db.dataFile = db.OpenDataFile(db.dataFilePath());
        QVERIFY(db.dataFile.isOpen());
        db.LoadIndex();
        if (db.liveCount == 0) {
            db.clearCurrent();
            db.AddRecordSlot();
        }
        db.ShowRecord();
        prompter.clear();
        view.calls.clear();
        displays = Displays();
    }

    QStringList files() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

// Three people, shown in the order 3, 1, 2 with a fourth one deleted.
std::vector<AddressRecord> People()
{
    return {Person(QStringLiteral("Müller"), QStringLiteral("Anna")),
            Person(QStringLiteral("Schmidt"), QStringLiteral("Bernd")),
            Person(QStringLiteral("Weiß"), QStringLiteral("Carla")),
            Person(QStringLiteral("Zander"), QStringLiteral("Dora"))};
}
QByteArray PeopleIndex()
{
    return Index({IndexEntry::Live(3), IndexEntry::Live(1), IndexEntry::Live(2), {IndexEntry::kDeleted, 4}});
}

std::vector<AddressRecord> Numbered(int count)
{
    std::vector<AddressRecord> records;
    for (int k = 1; k <= count; ++k)
        records.push_back(Person(QStringLiteral("Name %1").arg(k)));
    return records;
}

// Everything a refused switch must leave as it was.
QStringList State(const Database& db)
{
    QStringList s{
        db.basePath,
        db.dataFileName,
        db.folder,
        db.dataExtension,
        QStringLiteral("entries %1 live %2 at %3").arg(db.entryCount).arg(db.liveCount).arg(db.currentPosition),
        QStringLiteral("changed %1 index changed %2").arg(db.recordChanged).arg(db.indexChanged),
        QStringLiteral("file %1 %2").arg(db.dataFile.isOpen()).arg(db.dataFile.path()),
        QString::fromLatin1(QByteArray(db.currentRecord.bytes.data(), kRecordSize))};
    for (int k = 1; k <= db.entryCount; ++k)
        s << QStringLiteral("%1:%2").arg(db.indexTable[size_t(k)].status).arg(db.indexTable[size_t(k)].recordNumber);
    for (int i = 0; i < kSegmentCount; ++i)
        s << db.segmentText(i);
    return s;
}

QStringList Items(const DatabaseList& list)
{
    QStringList items;
    for (int k = 1; k <= DatabaseList::kSize; ++k)
        items << list.item(k);
    while (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

const QString kBusy = QStringLiteral("\r\nwird bereits bearbeitet!");

} // namespace

class TestLifecycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void databaseList_data();
    void databaseList();
    void refusedOpenChangesNothing_data();
    void refusedOpenChangesNothing();
    void switchSavesOldAndLoadsNew();
    void baseAndExtension_data();
    void baseAndExtension();
    void newDatabaseHoldsOneBlankAddress();
    void allDeletedKeepsTheDeletedAddresses();
    void loadAndListOpenTheChosenFile();
    void reopeningTheClosedOwnFileKeepsItWritable();
    void openingRemovesLeftoversOfKilledRuns();
    void importedDatabaseIsLoadedInRecordOrder();
    void importedDatabaseRefusedChangesNothing();
    void copyHoldsEveryEntry_data();
    void copyHoldsEveryEntry();
    void copySpaceCheck_data();
    void copySpaceCheck();
    void copyOntoOpenPathDoesNothing();
    void copyRefused_data();
    void copyRefused();
    void prepareTargetDeletesAgreedTarget();
};

// ---------------------------------------------------------------------------
// The database list

void TestLifecycle::databaseList_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    QStringList ten;
    QStringList lastNine;
    for (int k = 1; k <= 10; ++k) {
        ten << QStringLiteral("/daten/D%1.WDB").arg(k);
        if (k >= 2)
            lastNine.prepend(ten.last());
    }
    const QString a = QStringLiteral("/daten/A.WDB"), b = QStringLiteral("/daten/B.WDB"),
                  c = QStringLiteral("/daten/C.WDB");

    QTest::newRow("nothing yet") << QStringList{} << QStringList{};
    QTest::newRow("most recent first") << QStringList{a, b, c} << QStringList{c, b, a};
    QTest::newRow("listed item moves to the top") << QStringList{c, b, a, b} << QStringList{b, a, c};
    QTest::newRow("top item stays") << QStringList{a, b, b} << QStringList{b, a};
    QTest::newRow("other letter case replaces the item")
        << QStringList{a, b, c, QStringLiteral("/DATEN/b.wdb")} << QStringList{QStringLiteral("/DATEN/b.wdb"), c, a};
    QTest::newRow("tenth path pushes the oldest out") << ten << lastNine;
    QTest::newRow("empty path ignored") << QStringList{a, QString()} << QStringList{a};
}

void TestLifecycle::databaseList()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);
    DatabaseList list;
    for (const QString& path : added)
        list.AddToDatabaseList(path);
    QCOMPARE(Items(list), expected);
    QCOMPARE(list.count(), expected.size());
    QCOMPARE(list.isShown(), !expected.isEmpty());
    QVERIFY(list.item(0).isEmpty());
    QVERIFY(list.item(10).isEmpty());
}

// ---------------------------------------------------------------------------
// Opening

void TestLifecycle::refusedOpenChangesNothing_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message"); // a leading "…" matches the end only
    QTest::addColumn<OutcomeKind>("kind"); // what the batch's exit status comes from

    const QString badEnding = QStringLiteral("Achtung!\r\nNichtzuläßige Datei-Endung!\r\n");
    QTest::newRow("index file") << "KUNDEN.WID"
                                << "" << badEnding + "KUNDEN.WID kann nicht geladen werden." << OutcomeKind::Failed;
    QTest::newRow("index file, lower case")
        << "kunden.wid"
        << "" << badEnding + "kunden.wid kann nicht geladen werden." << OutcomeKind::Failed;
    QTest::newRow("reorganisation file") << "KUNDEN.TMP"
                                         << "" << badEnding + "KUNDEN.TMP kann nicht geladen werden."
                                         << OutcomeKind::Failed;
    QTest::newRow("ending inside the name")
        << "ALT.tmp.WDB"
        << "" << badEnding + "ALT.tmp.WDB kann nicht geladen werden." << OutcomeKind::Failed;
    QTest::newRow("the open database") << "KUNDEN.WDB"
                                       << "" << QStringLiteral("…") + kBusy << OutcomeKind::InUse;
    QTest::newRow("open in another program") << "ANDERE.WDB"
                                             << "locked" << QStringLiteral("…") + kBusy << OutcomeKind::InUse;
    QTest::newRow("write-protected folder")
        << "NEU.WDB"
        << "read-only folder"
        << "Achtung!\r\nDas Speichermedium ist schreibgeschützt!\r\nNEU.WDB kann nicht geladen werden."
        << OutcomeKind::Protected;
}

void TestLifecycle::refusedOpenChangesNothing()
{
    QFETCH(QString, fileName);
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(OutcomeKind, kind);

    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People(), PeopleIndex());
    // A changed address and a changed index in memory: a refusal must neither
    // save nor drop them.
    env.db.currentPosition = 2;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Vorname), QStringLiteral("Änne"));
    std::swap(env.db.indexTable[1], env.db.indexTable[2]);
    env.db.indexChanged = true;
    const QStringList before = State(env.db);
    const QByteArray dataBefore = Read(env.path(QStringLiteral("KUNDEN.WDB")));
    const QByteArray indexBefore = Read(env.path(QStringLiteral("KUNDEN.WID")));

    QString folder = env.folder();
    LockedFile other;
    QTemporaryDir second;
    if (situation == QLatin1String("locked")) {
        other = LockedFile::Open(env.path(fileName));
        QVERIFY(other.isOpen());
    } else if (situation == QLatin1String("read-only folder")) {
        REQUIRE_WRITE_BITS();
        folder = second.path() + QLatin1Char('/');
        QVERIFY(QFile::setPermissions(second.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QStringList filesBefore = env.files();

    // The refusal is a value: nothing is shown until the window shows it.
    const Outcome refused = OpenDatabase(env.db, env.view, fileName, folder);
    QVERIFY(env.prompter.messages.isEmpty());
    QCOMPARE(refused.kind, kind);
    QVERIFY(!Show(env.db.prompter(), refused));

    QCOMPARE(env.prompter.messages.size(), 1);
    const ShownMessage& shown = env.prompter.messages.first();
    if (message.startsWith(QStringLiteral("…")))
        QVERIFY2(shown.text.endsWith(message.mid(1)), qPrintable(shown.text));
    else
        QCOMPARE(shown.text, message);
    QCOMPARE(shown.icon, MsgIcon::Critical);
    QCOMPARE(State(env.db), before);
    QCOMPARE(Read(env.path(QStringLiteral("KUNDEN.WDB"))), dataBefore);
    QCOMPARE(Read(env.path(QStringLiteral("KUNDEN.WID"))), indexBefore);
    QCOMPARE(env.files(), filesBefore);
    QCOMPARE(env.view.calls, QStringList{});
    QVERIFY(env.displays.status.isEmpty());
    QFile::setPermissions(second.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestLifecycle::switchSavesOldAndLoadsNew()
{
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People(), PeopleIndex());
    const QString old = env.path(QStringLiteral("KUNDEN.WDB"));
    // The list reads A, B, C with B open.
    env.view.list.AddToDatabaseList(QStringLiteral("/daten/C.WDB"));
    env.view.list.AddToDatabaseList(old);
    env.view.list.AddToDatabaseList(QStringLiteral("/daten/A.WDB"));
    // Position 1 shows record 3 (Weiß); its Vorname is changed; the deleted
    // entry is restored in memory only.
    env.db.setSegmentText(int(AdrSeg::Vorname), QStringLiteral("Cäcilie"));
    env.db.indexTable[4].status = IndexEntry::kLive;
    env.db.liveCount = 4;
    env.db.indexChanged = true;

    const std::vector<AddressRecord> other{Person(QStringLiteral("Acker")), Person(QStringLiteral("Bäcker"))};
    QVERIFY(Write(env.path(QStringLiteral("ANDERE.WDB")), Records(other)));
    QCOMPARE(SetFileAttributes(env.path(QStringLiteral("ANDERE.WDB")), kAttrReadOnly), 0);

    QVERIFY(Show(env.db.prompter(), OpenDatabase(env.db, env.view, QStringLiteral("ANDERE.WDB"), env.folder())));
    QCOMPARE(env.prompter.messages.size(), 0);

    // The old database: address saved, index written, file read-only, listed.
    AddressRecord saved = People()[2];
    saved.setSegment(AdrSeg::Vorname, QStringLiteral("Cäcilie"));
    QCOMPARE(Read(old).mid(2 * kRecordSize, kRecordSize), QByteArray(saved.bytes.data(), kRecordSize));
    QCOMPARE(Read(env.path(QStringLiteral("KUNDEN.WID"))),
             Index({IndexEntry::Live(3), IndexEntry::Live(1), IndexEntry::Live(2), IndexEntry::Live(4)}));
    QCOMPARE(GetFileAttributes(old), kAttrReadOnly);
    QCOMPARE(Items(env.view.list), (QStringList{old, QStringLiteral("/daten/A.WDB"), QStringLiteral("/daten/C.WDB")}));

    // The new one: open, writable, unchanged, first address shown.
    QCOMPARE(env.db.dataFilePath(), env.path(QStringLiteral("ANDERE.WDB")));
    QCOMPARE(env.db.indexFilePath(), env.path(QStringLiteral("ANDERE.WID")));
    QVERIFY(env.db.dataFile.isOpen());
    QCOMPARE(GetFileAttributes(env.db.dataFilePath()), kAttrArchive);
    QCOMPARE(Read(env.db.dataFilePath()), Records(other));
    QCOMPARE(env.db.dataFileName, QStringLiteral("ANDERE.WDB"));
    QCOMPARE(env.db.folder, env.folder());
    QCOMPARE(env.db.entryCount, 2);
    QCOMPARE(env.db.liveCount, 2);
    QCOMPARE(env.db.currentPosition, 1);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Acker"));
    QVERIFY(!env.db.recordChanged);
    QVERIFY(!env.db.indexChanged);
    QVERIFY(env.db.indexTable[3] == IndexEntry{});
    QVERIFY(!QFileInfo::exists(env.db.indexFilePath()));

    QCOMPARE(env.view.calls,
             (QStringList{"wait", "list " + old, "file ANDERE.WDB", "folder " + env.folder(), "fill", "normal"}));
    QCOMPARE(env.displays.liveCount, 2);
    QCOMPARE(env.displays.scrollMaximum, 2);
    QVERIFY(env.displays.status.contains(QStringLiteral("Laden der Datenbank ANDERE")));
    QCOMPARE(env.displays.status.last(), QString());
    QVERIFY(env.db.freeSpace > 0);
}

void TestLifecycle::baseAndExtension_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QString>("indexFile");
    QTest::newRow("second period") << "ADR.ALT.WDB"
                                   << "ADR.ALT"
                                   << "ADR.WID";
    QTest::newRow("extension cut to 4") << "ADR.WDBX"
                                        << "ADR.WDB"
                                        << "ADR.WID";
    QTest::newRow("no period") << "ADR"
                               << "ADR"
                               << "ADR.WID";
    QTest::newRow("lower case kept") << "adr.wdb"
                                     << "adr.wdb"
                                     << "adr.WID";
}

void TestLifecycle::baseAndExtension()
{
    QFETCH(QString, fileName);
    QFETCH(QString, dataFile);
    QFETCH(QString, indexFile);
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People());
    // Two records, the first marked deleted by the index that belongs to them.
    QVERIFY(Write(env.path(dataFile), Records({Person(QStringLiteral("Gelöscht")), Person(QStringLiteral("Lebt"))})));
    QVERIFY(Write(env.path(indexFile), Index({IndexEntry::Live(2), {IndexEntry::kDeleted, 1}})));

    QVERIFY(Show(env.db.prompter(), OpenDatabase(env.db, env.view, fileName, env.folder())));
    QCOMPARE(env.db.dataFilePath(), env.path(dataFile));
    QCOMPARE(env.db.indexFilePath(), env.path(indexFile));
    QCOMPARE(env.db.dataFileName, dataFile);
    QCOMPARE(env.db.dataFile.path(), env.path(dataFile));
    QCOMPARE(env.db.entryCount, 2);
    QCOMPARE(env.db.liveCount, 1);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Lebt"));
    if (fileName != dataFile)
        QVERIFY(!QFileInfo::exists(env.path(fileName)));
}

void TestLifecycle::newDatabaseHoldsOneBlankAddress()
{
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People());
    env.prompter.chosenFiles << QString(); // cancelled first
    Show(env.db.prompter(), NewDatabase(env.db, env.view));
    QCOMPARE(env.db.dataFileName, QStringLiteral("KUNDEN.WDB"));
    QCOMPARE(env.view.calls, QStringList{});

    env.prompter.chosenFiles << env.path(QStringLiteral("NEU.WDB"));
    Show(env.db.prompter(), NewDatabase(env.db, env.view));

    const FileDialogRequest& request = env.prompter.fileRequests.last();
    QCOMPARE(request.mode, FileDialogRequest::Mode::Save);
    QCOMPARE(request.title, QStringLiteral("Datei neu anlegen"));
    QCOMPARE(request.filters.first().description, QStringLiteral("Datenbank (*.WDB)"));
    QCOMPARE(request.defaultSuffix, QStringLiteral("WDB"));

    QCOMPARE(Read(env.path(QStringLiteral("NEU.WDB"))), QByteArray(kRecordSize, ' '));
    QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("NEU.WID"))));
    QCOMPARE(env.db.dataFileName, QStringLiteral("NEU.WDB"));
    QCOMPARE(env.db.liveCount, 1);
    QCOMPARE(env.db.entryCount, 1);
    QCOMPARE(env.displays.liveCount, 1);
    QCOMPARE(env.displays.scrollMaximum, 1);
    QVERIFY(env.view.calls.contains(QStringLiteral("empty")));
    QVERIFY(!env.view.calls.contains(QStringLiteral("fill")));
    QCOMPARE(env.prompter.messages.size(), 0);
}

void TestLifecycle::allDeletedKeepsTheDeletedAddresses()
{
    // Every entry marked deleted: the one blank address the database must
    // show gets a record of its own, so the deleted ones can still come back.
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People(), PeopleIndex());
    const QByteArray data = Records({Person(QStringLiteral("Alt"), QStringLiteral("Anna")),
                                     Person(QStringLiteral("Älter"), QStringLiteral("Bernd"))});
    QVERIFY(Write(env.path(QStringLiteral("WEG.WDB")), data));
    QVERIFY(Write(env.path(QStringLiteral("WEG.WID")), Index({{IndexEntry::kDeleted, 2}, {IndexEntry::kDeleted, 1}})));
    env.db.freeSpace = 1e9;

    QVERIFY(Show(env.db.prompter(), OpenDatabase(env.db, env.view, QStringLiteral("WEG.WDB"), env.folder())));
    Database& db = env.db;
    QCOMPARE(db.entryCount, 3);
    QCOMPARE(db.liveCount, 1);
    QCOMPARE(db.indexTable[1], IndexEntry::Live(3));
    QCOMPARE(db.indexTable[2], (IndexEntry{IndexEntry::kDeleted, 2}));
    QCOMPARE(db.indexTable[3], (IndexEntry{IndexEntry::kDeleted, 1}));
    QVERIFY(db.indexChanged);
    QCOMPARE(db.segmentText(int(AdrSeg::Nachname)), QString());
    QCOMPARE(Read(env.path(QStringLiteral("WEG.WDB"))), data + QByteArray(450, ' '));
    QCOMPARE(env.displays.liveCount, 1);

    // "Datensätze &retten" brings both back behind the blank one.
    env.prompter.answers << MsgAnswer::Yes;
    Show(db.prompter(), RestoreDeleted(db, env.view, AskThrough(db.prompter())));
    QCOMPARE(db.liveCount, 3);
    AddressRecord r;
    QVERIFY(db.ReadAddress(2, r));
    QCOMPARE(r.segment(AdrSeg::Nachname), QStringLiteral("Älter"));
    QVERIFY(db.ReadAddress(3, r));
    QCOMPARE(r.segment(AdrSeg::Nachname), QStringLiteral("Alt"));

    // Without room for another entry the first deleted address is restored instead.
    const QByteArray full = Records(Numbered(kMaxEntries));
    QVERIFY(Write(env.path(QStringLiteral("VOLL.WDB")), full));
    std::vector<IndexEntry> allDeleted;
    for (int k = 1; k <= kMaxEntries; ++k)
        allDeleted.push_back({IndexEntry::kDeleted, std::int16_t(k)});
    QVERIFY(Write(env.path(QStringLiteral("VOLL.WID")), Index(allDeleted)));
    QVERIFY(Show(db.prompter(), OpenDatabase(db, env.view, QStringLiteral("VOLL.WDB"), env.folder())));
    QCOMPARE(db.entryCount, kMaxEntries);
    QCOMPARE(db.liveCount, 1);
    QCOMPARE(db.indexTable[1], IndexEntry::Live(1));
    QCOMPARE(db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Name 1"));
    QCOMPARE(Read(env.path(QStringLiteral("VOLL.WDB"))), full);
}

void TestLifecycle::loadAndListOpenTheChosenFile()
{
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People());
    QTemporaryDir elsewhere;
    const QString folder = elsewhere.path() + QLatin1Char('/');
    QVERIFY(Write(folder + QStringLiteral("LIEFERANTEN.WDB"), Records({Person(QStringLiteral("Lieferant"))})));
    QVERIFY(Write(folder + QStringLiteral("PRIVAT.WDB"), Records({Person(QStringLiteral("Privat"))})));

    env.prompter.chosenFiles << folder + QStringLiteral("LIEFERANTEN.WDB");
    Show(env.db.prompter(), LoadDatabase(env.db, env.view));
    const FileDialogRequest& request = env.prompter.fileRequests.last();
    QCOMPARE(request.mode, FileDialogRequest::Mode::Open);
    QCOMPARE(request.title, QStringLiteral("Öffnen einer Datei"));
    QCOMPARE(request.filters.first().description, QStringLiteral("Datenbank (*.WDB)"));
    QCOMPARE(env.db.dataFilePath(), folder + QStringLiteral("LIEFERANTEN.WDB"));
    QCOMPARE(env.db.folder, folder);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Lieferant"));

    Show(env.db.prompter(), OpenListedDatabase(env.db, env.view, folder + QStringLiteral("PRIVAT.WDB")));
    QCOMPARE(env.db.dataFilePath(), folder + QStringLiteral("PRIVAT.WDB"));
    QCOMPARE(env.db.dataFileName, QStringLiteral("PRIVAT.WDB"));
    QCOMPARE(env.db.folder, folder);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Privat"));
    QCOMPARE(Items(env.view.list),
             (QStringList{folder + QStringLiteral("LIEFERANTEN.WDB"), env.path(QStringLiteral("KUNDEN.WDB"))}));
    QCOMPARE(env.prompter.messages.size(), 0);
}

void TestLifecycle::reopeningTheClosedOwnFileKeepsItWritable()
{
    // When the data file could not be reopened after a status refresh, the
    // database is not locked; opening it again must not leave it read-only
    // while it is in use (the next refresh could not reopen it for writing).
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People(), PeopleIndex());
    Database::CloseDataFile(env.db.dataFile);

    QVERIFY(Show(env.db.prompter(), OpenDatabase(env.db, env.view, QStringLiteral("KUNDEN.WDB"), env.folder())));
    QCOMPARE(GetFileAttributes(env.db.dataFilePath()), kAttrArchive);
    QVERIFY(env.db.dataFile.isOpen());
    QCOMPARE(env.db.liveCount, 3);
    QCOMPARE(env.prompter.messages.size(), 0);
}

void TestLifecycle::importedDatabaseIsLoadedInRecordOrder()
{
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People(), PeopleIndex());
    const QString import = env.path(QStringLiteral("IMPORT"));
    QVERIFY(Write(import + QStringLiteral(".WDB"), Records(People())));
    // An index left from before the import, of the right length.
    QVERIFY(Write(import + QStringLiteral(".WID"), PeopleIndex()));
    QCOMPARE(SetFileAttributes(import + QStringLiteral(".WID"), kAttrReadOnly), 0);

    QVERIFY(Show(env.db.prompter(), OpenImportedDatabase(env.db, env.view, import)));

    QVERIFY(!QFileInfo::exists(import + QStringLiteral(".WID")));
    QCOMPARE(env.db.dataFilePath(), import + QStringLiteral(".WDB"));
    QCOMPARE(env.db.entryCount, 4);
    QCOMPARE(env.db.liveCount, 4);
    for (int k = 1; k <= 4; ++k)
        QVERIFY(env.db.indexTable[size_t(k)] == IndexEntry::Live(k));
    QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Müller"));
    QCOMPARE(env.db.dataFileName, QStringLiteral("IMPORT.WDB"));
    QCOMPARE(env.db.folder, env.folder());
    // The old database was saved and listed by the import: attributes and list untouched.
    QCOMPARE(GetFileAttributes(env.path(QStringLiteral("KUNDEN.WDB"))), kAttrArchive);
    QCOMPARE(env.view.calls, (QStringList{"wait", "file IMPORT.WDB", "folder " + env.folder(), "fill", "normal"}));
    QCOMPARE(env.displays.liveCount, 4);
    QCOMPARE(env.displays.scrollMaximum, 4);
}

void TestLifecycle::importedDatabaseRefusedChangesNothing()
{
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People(), PeopleIndex());
    env.db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Köln"));
    const QStringList before = State(env.db);

    QVERIFY(!Show(env.db.prompter(), OpenImportedDatabase(env.db, env.view, env.path(QStringLiteral("KUNDEN")))));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.lastText(),
             env.path(QStringLiteral("KUNDEN.WDB")) + QStringLiteral("\rwird bereits bearbeitet!"));
    QCOMPARE(State(env.db), before);
    QVERIFY(QFileInfo::exists(env.path(QStringLiteral("KUNDEN.WID"))));
    QCOMPARE(env.view.calls, QStringList{});
}

// ---------------------------------------------------------------------------
// Copying

void TestLifecycle::copyHoldsEveryEntry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("indexName");
    QTest::newRow("database name") << "KOPIE.WDB"
                                   << "KOPIE.WID";
    QTest::newRow("no period") << "KOPIE"
                               << "KOPIE.WID";
    QTest::newRow("two periods") << "KOPIE.ALT.WDB"
                                 << "KOPIE.ALT.WID";
}

void TestLifecycle::copyHoldsEveryEntry()
{
    QFETCH(QString, name);
    QFETCH(QString, indexName);
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People(), PeopleIndex());
    env.db.freeSpace = 1e9;
    // The changed address is saved before the copy and goes with it.
    env.db.setSegmentText(int(AdrSeg::Telefon), QStringLiteral("0221 12345"));

    QTemporaryDir target;
    const QString folder = target.path() + QLatin1Char('/');
    env.prompter.chosenFiles << folder + name;
    Show(env.db.prompter(), CopyDatabase(env.db, env.view));
    QCOMPARE(env.prompter.messages.size(), 0);

    const FileDialogRequest& request = env.prompter.fileRequests.last();
    QCOMPARE(request.mode, FileDialogRequest::Mode::Save);
    QCOMPARE(request.title, QStringLiteral("Speichern einer Datei"));
    QCOMPARE(request.initialName, QStringLiteral("KUNDEN.WDB"));
    QCOMPARE(request.initialFolder, env.folder());
    QCOMPARE(request.filters.first().description, QStringLiteral("Datenbank (*.WDB)"));

    const QByteArray original = Read(env.path(QStringLiteral("KUNDEN.WDB")));
    QVERIFY(original.contains("0221 12345"));
    QCOMPARE(Read(folder + name), original); // every record at its number, the deleted one too
    QCOMPARE(Read(folder + indexName), PeopleIndex());
    QCOMPARE(Read(folder + indexName).size(), 3 * env.db.entryCount);
    QCOMPARE(GetFileAttributes(folder + name), kAttrReadOnly);
    QCOMPARE(GetFileAttributes(folder + indexName), kAttrReadOnly);
    QCOMPARE(QDir(target.path()).entryList(QDir::Files).size(), 2); // nothing else left behind

    // The open database stays open and current; the copy is not listed.
    QCOMPARE(env.db.dataFilePath(), env.path(QStringLiteral("KUNDEN.WDB")));
    QVERIFY(env.db.dataFile.isOpen());
    QCOMPARE(env.view.list.count(), 0);
    QCOMPARE(env.view.calls, (QStringList{"entry", "wait", "normal"}));
    QVERIFY(env.displays.status.contains(QStringLiteral("Speichern der Datei ") + name));
    QCOMPARE(env.displays.status.last(), QString());
}

void TestLifecycle::copySpaceCheck_data()
{
    QTest::addColumn<int>("existing"); // bytes of an existing target, −1 for none
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("copied");
    QTest::newRow("no target, 45000 < 45300") << -1 << true << false;
    QTest::newRow("target of 299 bytes") << 299 << true << false;
    QTest::newRow("target of 300 bytes") << 300 << true << true;
    QTest::newRow("target of 300 bytes, not overwritten") << 300 << false << false;
}

void TestLifecycle::copySpaceCheck()
{
    QFETCH(int, existing);
    QFETCH(bool, overwrite);
    QFETCH(bool, copied);
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), Numbered(100));
    env.db.freeSpace = 45000;
    const QString target = env.path(QStringLiteral("KOPIE.WDB"));
    const QByteArray old(existing > 0 ? existing : 0, 'x');
    if (existing >= 0) {
        QVERIFY(Write(target, old));
        QCOMPARE(SetFileAttributes(target, kAttrReadOnly), 0);
    }
    env.prompter.chosenFiles << target;
    env.prompter.answers << (overwrite ? MsgAnswer::Yes : MsgAnswer::No);

    Show(env.db.prompter(), CopyDatabase(env.db, env.view));

    QStringList expected;
    if (existing >= 0 && existing >= 300)
        expected << QStringLiteral("KOPIE.WDB existiert schon!\r\nMöchten Sie diese überschreiben?");
    else
        expected << QStringLiteral("Der Speicherplatz ist nicht ausreichend!");
    QStringList shown;
    for (const ShownMessage& m : env.prompter.messages)
        shown << m.text;
    QCOMPARE(shown, expected);
    const ShownMessage& first = env.prompter.messages.first();
    if (existing >= 300) {
        QCOMPARE(first.title, QStringLiteral("Meldung"));
        QCOMPARE(first.buttons, MsgButtons::YesNo);
    } else {
        QCOMPARE(first.icon, MsgIcon::Critical);
    }
    if (copied) {
        QCOMPARE(Read(target), Read(env.path(QStringLiteral("KUNDEN.WDB"))));
        QCOMPARE(Read(target).size(), 100 * kRecordSize);
        QCOMPARE(Read(env.path(QStringLiteral("KOPIE.WID"))).size(), 300);
    } else {
        QCOMPARE(QFileInfo::exists(target), existing >= 0);
        QCOMPARE(Read(target), old);
        QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("KOPIE.WID"))));
    }
}

void TestLifecycle::copyOntoOpenPathDoesNothing()
{
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People(), PeopleIndex());
    env.db.freeSpace = 1e9;
    const QByteArray data = Read(env.db.dataFilePath());
    const QStringList files = env.files();
    env.prompter.chosenFiles << env.db.dataFilePath();

    Show(env.db.prompter(), CopyDatabase(env.db, env.view));
    QCOMPARE(env.prompter.messages.size(), 0);
    QCOMPARE(env.view.calls, QStringList{});
    QCOMPARE(Read(env.db.dataFilePath()), data);
    QCOMPARE(Read(env.db.indexFilePath()), PeopleIndex());
    QCOMPARE(env.files(), files);
    QVERIFY(env.db.dataFile.isOpen());
}

void TestLifecycle::copyRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message"); // a leading "…" matches the end only
    QTest::addColumn<QString>("title");

    const QString badEnding = QStringLiteral("Achtung!\r\nNichtzuläßige Datei-Endung!\r\n");
    QTest::newRow("name of its own index")
        << "KOPIE.WID"
        << "" << badEnding + "KOPIE.WID kann nicht gespeichert werden." << kProgramTitle;
    QTest::newRow("own index in lower case")
        << "kopie.wid"
        << "" << badEnding + "Kopie.wid kann nicht gespeichert werden." << kProgramTitle;
    QTest::newRow("target open in another program") << "KOPIE.WDB"
                                                    << "locked" << QStringLiteral("…") + kBusy << kProgramTitle;
    QTest::newRow("writing fails") << "KOPIE.WDB"
                                   << "folder in the way"
                                   << "Die gewünschte Datei kann nicht gespeichert werden!\r\n" +
                                          SystemErrorText(EISDIR)
                                   << kProgramTitle;
    QTest::newRow("write-protected target folder")
        << "KOPIE.WDB"
        << "read-only folder"
        << "Achtung!\r\nDas Speichermedium ist schreibgeschützt!\r\nDatei kann nicht gespeichert werden."
        << "Fehler";
}

void TestLifecycle::copyRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(QString, title);

    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People(), PeopleIndex());
    env.db.freeSpace = 1e9;
    QTemporaryDir target;
    const QString folder = target.path() + QLatin1Char('/');
    LockedFile other;
    if (situation == QLatin1String("locked")) {
        other = LockedFile::Open(folder + name);
        QVERIFY(other.isOpen());
    } else if (situation == QLatin1String("folder in the way")) {
        QVERIFY(QDir(target.path()).mkdir(name));
    } else if (situation == QLatin1String("read-only folder")) {
        REQUIRE_WRITE_BITS();
        QVERIFY(QFile::setPermissions(target.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QStringList before = QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList state = State(env.db);
    env.prompter.chosenFiles << folder + name;

    Show(env.db.prompter(), CopyDatabase(env.db, env.view));

    QCOMPARE(env.prompter.messages.size(), 1);
    const ShownMessage& shown = env.prompter.messages.first();
    if (message.startsWith(QStringLiteral("…")))
        QVERIFY2(shown.text.endsWith(message.mid(1)), qPrintable(shown.text));
    else
        QCOMPARE(shown.text, message);
    QCOMPARE(shown.icon, MsgIcon::Critical);
    QCOMPARE(shown.title, title);
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(State(env.db), state);
    // The pointer, when it was set at all, is back to normal.
    QCOMPARE(env.view.calls.count(QStringLiteral("wait")), env.view.calls.count(QStringLiteral("normal")));
    QFile::setPermissions(target.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestLifecycle::prepareTargetDeletesAgreedTarget()
{
    // The form later writers use: an agreed target is deleted, a declined one kept.
    Env env;
    env.start(QStringLiteral("KUNDEN.WDB"), People());
    env.db.freeSpace = 1e9;
    const QString target = env.path(QStringLiteral("KUNDEN.DBK"));
    QVERIFY(Write(target, "alt"));
    QCOMPARE(SetFileAttributes(target, kAttrReadOnly), 0);

    env.prompter.answers << MsgAnswer::No;
    QVERIFY(!Show(env.db.prompter(),
                  PrepareTargetFile(env.db, target, QStringLiteral("KUNDEN.DBK"), AskThrough(env.db.prompter()))));
    QCOMPARE(Read(target), QByteArray("alt"));

    env.prompter.answers << MsgAnswer::Yes;
    QVERIFY(Show(env.db.prompter(),
                 PrepareTargetFile(env.db, target, QStringLiteral("KUNDEN.DBK"), AskThrough(env.db.prompter()))));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(env.prompter.lastText(),
             QStringLiteral("KUNDEN.DBK existiert schon!\r\nMöchten Sie diese überschreiben?"));

    QVERIFY(Show(env.db.prompter(), PrepareTargetFile(env.db, target, QStringLiteral("KUNDEN.DBK"),
                                                      AskThrough(env.db.prompter())))); // nothing there: no question
    QCOMPARE(env.prompter.messages.size(), 2);
}

void TestLifecycle::openingRemovesLeftoversOfKilledRuns()
{
    // What killed runs leave beside KUNDEN goes when it is opened: staged
    // files and the .TMP of this user that no program holds locked, and
    // empty probe folders. Everything else stays.
    Env e;
    const QString mark(2, QChar(0xFF));
    const QStringList stale = {QStringLiteral("KUNDEN.WID.~a1B2c3"), QStringLiteral("KUNDEN.DBK.~Zz9y8X"),
                               QStringLiteral("KUNDEN.CSV.~000000"), QStringLiteral("KUNDEN.TMP")};
    const QStringList kept = {QStringLiteral("KUNDEN.DAT.backup"), QStringLiteral("KUNDEN.IDX.~inUse1"),
                              QStringLiteral("KUNDEN.WID.~a1B2"), QStringLiteral("ANDERE.WID.~a1B2c3"),
                              QStringLiteral("KUNDEN.WDB")};
    for (const QString& name : stale + kept)
        QVERIFY(Write(e.path(name), QByteArray(900, 'x')));
    LockedFile inUse = LockedFile::Open(e.path(QStringLiteral("KUNDEN.IDX.~inUse1"))); // a running export
    QVERIFY(inUse.isOpen());
    QVERIFY(QDir(e.folder()).mkdir(mark));
    QVERIFY(QDir(e.folder()).mkdir(mark + mark));
    QVERIFY(QDir(e.folder()).mkdir(mark + QStringLiteral(".Ab12Cd")));
    QVERIFY(QDir(e.folder()).mkpath(mark + mark + mark + QStringLiteral("/inhalt")));
    QStringList expected = kept;
    expected << mark + mark + mark;
    // Another user's staged file stays too, where one can be made.
    const QString foreign = e.path(QStringLiteral("KUNDEN.WID.~fremd1"));
    QVERIFY(Write(foreign, "x"));
    if (::chown(QFile::encodeName(foreign).constData(), kOtherUser, gid_t(-1)) == 0)
        expected << QStringLiteral("KUNDEN.WID.~fremd1");
    else
        QVERIFY(QFile::remove(foreign));
    expected.sort();

    QVERIFY(Show(e.db.prompter(), OpenDatabase(e.db, e.view, QStringLiteral("KUNDEN.WDB"), e.folder())));

    QStringList after = QDir(e.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    after.removeAll(QStringLiteral("KUNDEN.WID")); // not written: the index did not change
    QCOMPARE(after, expected);
}

QTEST_GUILESS_MAIN(TestLifecycle)
#include "tst_lifecycle.moc"
