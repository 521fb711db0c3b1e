// Removing deleted addresses for good, sorting by the help list and the save
// in the ASCII character set, on real files in temp folders with scripted
// questions and a real help list.

#include "Charset.h"
#include "Database.h"
#include "FileHelpers.h"
#include "HelpList.h"
#include "Lifecycle.h"
#include "RecordOperations.h"
#include "Reorganisation.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

using namespace TestFiles;

namespace {

struct Env : StoreEnv {
    // Deletes the addresses at the given positions, one after the other.
    void remove(std::initializer_list<int> positions)
    {
        for (int position : positions) {
            db.currentPosition = position;
            db.ShowRecord();
            prompter.answers << MsgAnswer::Yes;
            Show(db.prompter(), DeleteRecord(db, view, AskThrough(db.prompter())));
        }
        settle();
    }

    // The addresses at positions 1..liveCount.
    QList<QByteArray> shown()
    {
        QList<QByteArray> records;
        for (int k = 1; k <= db.liveCount; ++k) {
            AddressRecord r;
            db.ReadAddress(k, r);
            records << QByteArray(r.bytes.data(), kRecordSize);
        }
        return records;
    }
    std::vector<IndexEntry> entries() const
    {
        return {db.indexTable.begin() + 1, db.indexTable.begin() + 1 + db.entryCount};
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

// The live addresses, in position order, that a new start of the program
// finds in the KUNDEN files of folder (taken as they are on the disk now).
QList<QByteArray> OpenedAddresses(const QString& folder)
{
    QTemporaryDir copy;
    for (const char* extension : {".WDB", ".WID"}) {
        const QString name = QStringLiteral("KUNDEN") + QLatin1String(extension);
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            QFile::copy(folder + QLatin1Char('/') + name, copy.path() + QLatin1Char('/') + name);
    }
    ScriptedPrompter prompter;
    Database db(prompter);
    db.basePath = copy.path() + QStringLiteral("/KUNDEN");
    db.dataFile = db.OpenDataFile(db.dataFilePath());
    db.LoadIndex();
    QList<QByteArray> records;
    for (int k = 1; k <= db.liveCount; ++k) {
        AddressRecord r;
        if (db.ReadAddress(k, r))
            records << QByteArray(r.bytes.data(), kRecordSize);
    }
    return records;
}

// True when every address of wanted is among those of found (as many times).
bool Contains(QList<QByteArray> found, const QList<QByteArray>& wanted)
{
    for (const QByteArray& r : wanted) {
        const qsizetype at = found.indexOf(r);
        if (at < 0)
            return false;
        found.removeAt(at);
    }
    return true;
}

const QStringList kNames = {"Weber",  "Adler",  "Schulz",  "Müller", "Zander",
                            "Becker", "Öztürk", "Fischer", "Klein",  "Hahn"};

std::vector<AddressRecord> People()
{
    std::vector<AddressRecord> records;
    for (const QString& name : kNames)
        records.push_back(Person(name, QStringLiteral("Vorname %1").arg(records.size() + 1)));
    return records;
}

QByteArray RecordsNamed(const QStringList& names)
{
    QByteArray bytes;
    for (const QString& name : names) {
        const AddressRecord r = People()[size_t(kNames.indexOf(name))];
        bytes.append(r.bytes.data(), kRecordSize);
    }
    return bytes;
}

QStringList Nachnamen(const QList<QByteArray>& records)
{
    QStringList names;
    for (const QByteArray& bytes : records) {
        AddressRecord r;
        std::copy_n(bytes.constData(), kRecordSize, r.bytes.data());
        names << r.segment(AdrSeg::Nachname);
    }
    return names;
}

const QString kQuestion = QStringLiteral(
    "Möchten Sie die als gelöscht markier-\r\nten Datensätze endgültig entfernen?");
const QString kSaveFailed = QStringLiteral("Die gewünschte Datei kann nicht gespeichert werden!\r\n");

} // namespace

class TestReorganisation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reorganise_data();
    void reorganise();
    void declined();
    void plantedTempLinkChangesNothingItNames();
    void damagedIndexLosesNoAddress_data();
    void damagedIndexLosesNoAddress();
    void tempRoomCheck_data();
    void tempRoomCheck();
    void killedAtAnyMoment_data();
    void killedAtAnyMoment();
    void failureKeepsTheDatabase_data();
    void failureKeepsTheDatabase();
    void renameRefusedByTheFolder();
    void sort_data();
    void sort();
    void asciiSave_data();
    void asciiSave();
    void asciiSaveAcrossBlocks();
    void asciiSaveAgain_data();
    void asciiSaveAgain();
    void asciiSaveRefused_data();
    void asciiSaveRefused();
};

// ---------------------------------------------------------------------------
// Reorganisation

void TestReorganisation::reorganise_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("criterion");
    QTest::addColumn<QStringList>("expected"); // empty: the position order before

    QTest::newRow("help list hidden") << "deleted" << -1 << QStringList{};
    QTest::newRow("help list by Nachname")
        << "deleted" << int(AdrSeg::Nachname)
        << QStringList{"Adler", "Becker", "Fischer", "Hahn", "Klein", "Öztürk", "Schulz", "Weber"};
    // An index from elsewhere with deleted entries among the live ones: they
    // are shown as live, but only the unmarked ones are kept, and the index
    // must then describe exactly those.
    QTest::newRow("marks in front, help list hidden")
        << "foreign index" << -1
        << QStringList{"Weber", "Adler", "Schulz", "Zander", "Becker", "Öztürk", "Fischer", "Hahn"};
}

void TestReorganisation::reorganise()
{
    QFETCH(QString, setup);
    QFETCH(int, criterion);
    QFETCH(QStringList, expected);

    Env env;
    if (setup == QLatin1String("deleted")) {
        env.start(People());
        env.remove({4, 9});
    } else {
        std::vector<IndexEntry> index;
        for (int k = 1; k <= 10; ++k)
            index.push_back(k == 4 || k == 9 ? IndexEntry{IndexEntry::kDeleted, std::int16_t(k)} : IndexEntry::Live(k));
        env.start(People(), Index(index));
    }
    QCOMPARE(env.db.entryCount, 10);
    if (expected.isEmpty())
        expected = Nachnamen(env.shown());
    QCOMPARE(expected.size(), 8);
    env.view.show(criterion);
    for (int row = 0; row < env.view.list.size(); ++row)
        QCOMPARE(env.view.list.text(row), expected[row]);
    const bool hadIndex = QFileInfo::exists(env.wid());
    const QByteArray oldIndex = Read(env.wid());
    env.prompter.answers << MsgAnswer::Yes;

    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter())));

    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.lastText(), kQuestion);
    QCOMPARE(env.prompter.messages[0].title, QStringLiteral("Meldung"));
    QCOMPARE(env.prompter.messages[0].buttons, MsgButtons::YesNo);

    // The data file: the eight addresses in their new order, nothing else.
    QCOMPARE(Read(env.wdb()), RecordsNamed(expected));
    QCOMPARE(GetFileAttributes(env.wdb()), kAttrArchive);
    QVERIFY(env.db.dataFile.isOpen());
    QCOMPARE(env.db.dataFile.path(), env.wdb());
    QVERIFY(!QFileInfo::exists(env.tmp()));
    QCOMPARE(env.files(), hadIndex ? QStringList({"KUNDEN.WDB", "KUNDEN.WID"}) : QStringList{"KUNDEN.WDB"});

    // The index: entries 1..8 live naming records 1..8, the rest emptied.
    QCOMPARE(env.db.entryCount, 8);
    QCOMPARE(env.db.liveCount, 8);
    for (int k = 1; k <= 8; ++k)
        QVERIFY(env.db.indexTable[size_t(k)] == IndexEntry::Live(k));
    QVERIFY(env.db.indexTable[9] == IndexEntry{});
    QVERIFY(env.db.indexTable[10] == IndexEntry{});
    QVERIFY(env.db.indexChanged);

    // Position 1 shown, counts and help list brought up to date.
    QCOMPARE(env.db.currentPosition, 1);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), expected.first());
    QCOMPARE(env.displays.liveCount, 8);
    QCOMPARE(env.displays.scrollMaximum, 8);
    QVERIFY(env.displays.status.contains(QStringLiteral("Entfernen gelöschter Datensätze")));
    QCOMPARE(env.displays.status.last(), QString());
    // A list whose order the file took follows it, any other is rebuilt.
    QCOMPARE(env.view.calls, (QStringList{"wait", criterion >= 0 ? "reorganised" : "fill", "normal"}));
    if (criterion >= 0) {
        QCOMPARE(env.view.list.size(), 8);
        for (int row = 0; row < 8; ++row)
            QCOMPARE(env.view.list.position(row), row + 1); // the list's order is the browse order now
    }

    // The index file follows at its next writing moment; should the program
    // end before, the files on the disk open as the same database.
    QCOMPARE(Read(env.wid()), oldIndex);
    QCOMPARE(Nachnamen(OpenedAddresses(env.dir.path())), expected);
    env.db.WriteIndexFile();
    QCOMPARE(Read(env.wid()), Index(env.entries()));
    QCOMPARE(Read(env.wid()).size(), 24);
    QCOMPARE(Nachnamen(OpenedAddresses(env.dir.path())), expected);
}

void TestReorganisation::damagedIndexLosesNoAddress_data()
{
    QTest::addColumn<int>("brokenNumber"); // what position 3 names instead of record 3
    QTest::newRow("repeated record number") << 1;
    QTest::newRow("beyond the data file") << 32767;
}

void TestReorganisation::damagedIndexLosesNoAddress()
{
    // Ten addresses in a custom order with two marked deleted, one record
    // number broken: the index is rebuilt, every address is reachable and
    // the reorganisation keeps them all.
    QFETCH(int, brokenNumber);
    std::vector<IndexEntry> index;
    for (int k = 1; k <= 10; ++k)
        index.push_back(
            {k > 8 ? IndexEntry::kDeleted : IndexEntry::kLive, std::int16_t(k == 3 ? brokenNumber : 11 - k)});
    Env env;
    QVERIFY(Write(env.wdb(), Records(People())));
    QVERIFY(Write(env.wid(), Index(index)));
    QVERIFY(Show(env.db.prompter(),
                 OpenDatabase(env.db, env.view, QStringLiteral("KUNDEN.WDB"), env.dir.path() + QLatin1Char('/'))));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.messages[0].icon, MsgIcon::Information);
    QVERIFY(env.prompter.lastText().startsWith(QStringLiteral("Die Index-Datei ist beschädigt")));
    QCOMPARE(Nachnamen(env.shown()), kNames);
    QCOMPARE(Nachnamen(OpenedAddresses(env.dir.path())), kNames);

    env.settle();
    env.db.freeSpace = 1e9;
    env.prompter.answers << MsgAnswer::Yes;
    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter())));
    QCOMPARE(env.prompter.messages.size(), 1); // the question
    QCOMPARE(Read(env.wdb()), Records(People()));
    env.db.WriteIndexFile();
    QCOMPARE(Nachnamen(OpenedAddresses(env.dir.path())), kNames);
    QCOMPARE(QFileInfo(env.wdb()).size(), 10 * kRecordSize); // the data file never grew over a gap
}

void TestReorganisation::declined()
{
    Env env;
    env.start(People());
    env.remove({2});
    const QByteArray data = Read(env.wdb());
    const std::vector<IndexEntry> entries = env.entries();

    // Declined: nothing changes.
    env.prompter.answers << MsgAnswer::No;
    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter())));
    QCOMPARE(env.prompter.lastText(), kQuestion);
    QCOMPARE(Read(env.wdb()), data);
    QVERIFY(env.entries() == entries);
    QCOMPARE(env.files(), QStringList{"KUNDEN.WDB"});
    QCOMPARE(env.view.calls, QStringList{});

    // A changed address is saved first, even when declined.
    env.db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Köln"));
    env.prompter.answers << MsgAnswer::No;
    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter())));
    QVERIFY(!env.db.recordChanged);
    QVERIFY(Read(env.wdb()).contains("K\xF6ln"));
}

void TestReorganisation::tempRoomCheck_data()
{
    QTest::addColumn<double>("freeSpace");
    QTest::addColumn<QString>("leftover"); // "", "read-only" or "locked"
    QTest::addColumn<QString>("message"); // empty: reorganised; a leading "…" matches the end only

    const double needed = 8 * 453; // liveCount × 453
    QTest::newRow("exactly the room needed") << needed << ""
                                             << "";
    QTest::newRow("a byte short") << needed - 1 << ""
                                  << "Der Speicherplatz ist nicht ausreichend!";
    QTest::newRow("a byte short, leftover of 1 byte") << needed - 1 << "read-only"
                                                      << "";
    QTest::newRow("leftover locked by another program") << needed << "locked"
                                                        << "…\r\nwird bereits bearbeitet!";
}

void TestReorganisation::tempRoomCheck()
{
    QFETCH(double, freeSpace);
    QFETCH(QString, leftover);
    QFETCH(QString, message);

    Env env;
    env.start(People());
    env.remove({4, 9});
    env.db.freeSpace = freeSpace;
    LockedFile other;
    if (!leftover.isEmpty()) {
        QVERIFY(Write(env.tmp(), "x"));
        if (leftover == QLatin1String("locked")) {
            other = LockedFile::Open(env.tmp());
            QVERIFY(other.isOpen());
        } else {
            QCOMPARE(SetFileAttributes(env.tmp(), kAttrReadOnly), 0);
        }
    }
    const QByteArray data = Read(env.wdb());
    env.prompter.answers << MsgAnswer::Yes;

    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter())));

    if (message.isEmpty()) {
        QCOMPARE(env.prompter.messages.size(), 1); // the question only, none for the leftover
        QCOMPARE(Read(env.wdb()).size(), 8 * kRecordSize);
        QVERIFY(!QFileInfo::exists(env.tmp()));
        QCOMPARE(env.db.entryCount, 8);
        return;
    }
    QCOMPARE(env.prompter.messages.size(), 2);
    if (message.startsWith(QStringLiteral("…")))
        QVERIFY2(env.prompter.lastText().endsWith(message.mid(1)), qPrintable(env.prompter.lastText()));
    else
        QCOMPARE(env.prompter.lastText(), message);
    QCOMPARE(env.prompter.messages.last().icon, MsgIcon::Critical);
    QCOMPARE(Read(env.wdb()), data);
    QCOMPARE(env.db.entryCount, 10);
    QCOMPARE(env.db.liveCount, 8);
    QCOMPARE(QFileInfo::exists(env.tmp()), !leftover.isEmpty());
    QCOMPARE(env.view.calls, QStringList{});
}

void TestReorganisation::killedAtAnyMoment_data()
{
    QTest::addColumn<QString>("index");
    QTest::newRow("no index file") << "none";
    QTest::newRow("index file in step with the data file") << "current";
    // Written when the database had eight addresses; two were added since.
    // Its length matches the reorganised data file, so it would be trusted.
    QTest::newRow("index file older than two added addresses") << "older";
}

void TestReorganisation::killedAtAnyMoment()
{
    // At every moment at which a reorganisation changes the disk, the files
    // there must open with every address the user could see before.
    QFETCH(QString, index);
    Env env;
    if (index == QLatin1String("older")) {
        std::vector<IndexEntry> older;
        for (int k = 1; k <= 8; ++k)
            older.push_back(k == 8 ? IndexEntry{IndexEntry::kDeleted, 1} : IndexEntry::Live(9 - k));
        env.start(People(), Index(older)); // not trusted: 8 entries for 10 records
        QCOMPARE(env.db.liveCount, 10);
    } else {
        env.start(People());
    }
    env.remove({1, 6});
    if (index == QLatin1String("current")) {
        env.db.WriteIndexFile();
        QCOMPARE(Read(env.wid()).size(), 30);
    }
    env.view.show(int(AdrSeg::Nachname));
    const QList<QByteArray> before = env.shown();
    QVERIFY(Contains(OpenedAddresses(env.dir.path()), before));
    QCOMPARE(before.size(), 8);
    QStringList sorted; // the help list's order, which the new data file takes
    for (int row = 0; row < env.view.list.size(); ++row)
        sorted << env.view.list.text(row);

    QList<ReorganiseStep> steps;
    QStringList problems;
    env.prompter.answers << MsgAnswer::Yes;
    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter()), [&](ReorganiseStep step) {
             steps << step;
             const QList<QByteArray> opened = OpenedAddresses(env.dir.path());
             if (!Contains(opened, before))
                 problems << QStringLiteral("step %1 opens as %2").arg(int(step)).arg(Nachnamen(opened).join(','));
             else if (step == ReorganiseStep::Renamed && Nachnamen(opened) != sorted)
                 problems << QStringLiteral("renamed, opens as %1").arg(Nachnamen(opened).join(','));
             return 0;
         }));

    QCOMPARE(problems, QStringList{});
    QCOMPARE(steps, (QList<ReorganiseStep>{ReorganiseStep::TempWritten, ReorganiseStep::BeforeRename,
                                           ReorganiseStep::Renamed}));
    QCOMPARE(Nachnamen(env.shown()), sorted);
    QCOMPARE(Nachnamen(OpenedAddresses(env.dir.path())), sorted);
    QVERIFY(!QFileInfo::exists(env.tmp()));
}

void TestReorganisation::failureKeepsTheDatabase_data()
{
    QTest::addColumn<ReorganiseStep>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("olderIndex");
    QTest::newRow(".TMP not written") << ReorganiseStep::TempWritten << EIO << false;
    QTest::newRow("rename fails") << ReorganiseStep::BeforeRename << EXDEV << false;
    QTest::newRow("rename fails after the older index went") << ReorganiseStep::BeforeRename << EACCES << true;
}

void TestReorganisation::failureKeepsTheDatabase()
{
    QFETCH(ReorganiseStep, step);
    QFETCH(int, error);
    QFETCH(bool, olderIndex);

    Env env;
    if (olderIndex) {
        std::vector<IndexEntry> older;
        for (int k = 1; k <= 8; ++k)
            older.push_back(IndexEntry::Live(k));
        env.start(People(), Index(older));
    } else {
        env.start(People());
    }
    env.remove({2, 7});
    if (!olderIndex)
        env.db.WriteIndexFile(); // the index file in step with the data file
    env.view.show(int(AdrSeg::Nachname));
    const QByteArray data = Read(env.wdb());
    const std::vector<IndexEntry> entries = env.entries();
    const QList<QByteArray> before = env.shown();
    env.prompter.answers << MsgAnswer::Yes;

    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter()),
                                       [&](ReorganiseStep at) { return at == step ? error : 0; }));

    QCOMPARE(env.prompter.messages.size(), 2);
    QCOMPARE(env.prompter.lastText(), kSaveFailed + SystemErrorText(error));
    QCOMPARE(env.prompter.messages.last().icon, MsgIcon::Critical);
    // The database is as it was, and still works.
    QCOMPARE(Read(env.wdb()), data);
    QVERIFY(env.entries() == entries);
    QCOMPARE(env.db.liveCount, 8);
    QVERIFY(env.db.dataFile.isOpen());
    QVERIFY(!QFileInfo::exists(env.tmp()));
    QCOMPARE(env.displays.status.last(), QString());
    QCOMPARE(env.view.calls, (QStringList{"wait", "normal"}));

    // Should the program end now, the files open with every address; an
    // older index removed before the failed rename is written again at the
    // next writing moment, and the database opens exactly as before.
    QVERIFY(Contains(OpenedAddresses(env.dir.path()), before));
    QCOMPARE(QFileInfo::exists(env.wid()), !olderIndex);
    QCOMPARE(env.db.indexChanged, olderIndex);
    env.db.WriteIndexFile();
    QCOMPARE(OpenedAddresses(env.dir.path()), before);

    env.db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Köln"));
    env.db.SaveCurrentRecord();
    QCOMPARE(env.prompter.messages.size(), 2);
    QVERIFY(!env.db.recordChanged);
}

void TestReorganisation::renameRefusedByTheFolder()
{
    REQUIRE_WRITE_BITS();
    Env env;
    env.start(People());
    env.remove({3, 5});
    const QByteArray data = Read(env.wdb());
    const QList<QByteArray> before = env.shown();
    const QFileDevice::Permissions writable = QFile::permissions(env.dir.path());
    env.prompter.answers << MsgAnswer::Yes;

    // The folder turns read-only once the .TMP is written: the rename fails.
    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter()), [&](ReorganiseStep step) {
             if (step == ReorganiseStep::TempWritten)
                 QFile::setPermissions(env.dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return 0;
         }));
    QFile::setPermissions(env.dir.path(), writable);

    QCOMPARE(env.prompter.lastText(), kSaveFailed + SystemErrorText(EACCES));
    QCOMPARE(Read(env.wdb()), data);
    QCOMPARE(env.db.entryCount, 10);
    QVERIFY(env.db.dataFile.isOpen());
    QVERIFY(Contains(OpenedAddresses(env.dir.path()), before));
    // The .TMP could not be removed in the read-only folder; the next
    // reorganisation deletes it and succeeds.
    QVERIFY(QFileInfo::exists(env.tmp()));
    env.settle();
    env.prompter.answers << MsgAnswer::Yes;
    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter())));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(Read(env.wdb()).size(), 8 * kRecordSize);
    QVERIFY(!QFileInfo::exists(env.tmp()));
    QCOMPARE(env.shown(), before);
}

// ---------------------------------------------------------------------------
// Sorting

void TestReorganisation::sort_data()
{
    QTest::addColumn<int>("criterion");
    QTest::addColumn<std::vector<int>>("expected"); // record numbers at positions 1..6
    QTest::newRow("help list hidden") << -1 << std::vector<int>{1, 2, 3, 4, 5, 6};
    // Ort: Köln, Aachen, Öhringen, Bonn, Zwickau→Essen (edited), München (deleted).
    QTest::newRow("by Ort") << int(AdrSeg::Ort) << std::vector<int>{2, 4, 5, 1, 3, 6};
}

void TestReorganisation::sort()
{
    QFETCH(int, criterion);
    QFETCH(std::vector<int>, expected);

    std::vector<AddressRecord> records;
    for (const char* ort : {"Köln", "Aachen", "Öhringen", "Bonn", "Zwickau", "München"}) {
        AddressRecord r = Person(QStringLiteral("Name %1").arg(records.size() + 1));
        r.setSegment(AdrSeg::Ort, QString::fromUtf8(ort));
        records.push_back(r);
    }
    Env env;
    env.start(records, Index({IndexEntry::Live(1),
                              IndexEntry::Live(2),
                              IndexEntry::Live(3),
                              IndexEntry::Live(4),
                              IndexEntry::Live(5),
                              {IndexEntry::kDeleted, 6}}));
    env.view.show(criterion);
    // The address at position 5 is edited: the sort saves it first and sorts it by its new text.
    env.db.currentPosition = 5;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Essen"));
    env.settle();

    SortByHelpList(env.db, env.view, QStringLiteral("Ort"));

    QVERIFY(Read(env.wdb()).mid(4 * kRecordSize, kRecordSize).contains("Essen"));
    QVERIFY(!env.db.recordChanged);
    std::vector<int> order;
    for (int k = 1; k <= env.db.entryCount; ++k)
        order.push_back(env.db.indexTable[size_t(k)].recordNumber);
    QCOMPARE(order, expected);
    QVERIFY(env.db.indexTable[6].isDeleted());
    QCOMPARE(env.db.liveCount, 5);
    QCOMPARE(env.prompter.messages.size(), 0);
    const QString status = QStringLiteral("Sortieren der Datenbank - Kriterium: Ort");
    if (criterion < 0) {
        QVERIFY(!env.db.indexChanged);
        QCOMPARE(env.db.currentPosition, 5);
        QVERIFY(!env.displays.status.contains(status));
        QCOMPARE(env.view.calls, QStringList{"entry"});
        return;
    }
    QVERIFY(env.db.indexChanged);
    QCOMPARE(env.db.currentPosition, 1);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Ort)), QStringLiteral("Aachen"));
    QVERIFY(env.displays.status.contains(status));
    QCOMPARE(env.displays.status.last(), QString());
    QCOMPARE(env.view.calls, (QStringList{"entry", "wait", "renumber", "normal"}));
    // Row k of the list names position k + 1, which holds the address it shows.
    QCOMPARE(env.view.list.size(), 5);
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(env.view.list.position(row), row + 1);
        AddressRecord r;
        QVERIFY(env.db.ReadAddress(row + 1, r));
        QCOMPARE(env.view.list.text(row), r.segment(AdrSeg::Ort));
    }
}

// ---------------------------------------------------------------------------
// The save in the ASCII character set

void TestReorganisation::asciiSave_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("3 entries") << 3;
    QTest::newRow("100 entries, several blocks") << 100;
}

void TestReorganisation::asciiSave()
{
    QFETCH(int, count);
    // Record k holds "Bär k" and "Öl"; the index shows them backwards, the
    // second record deleted.
    std::vector<AddressRecord> records;
    std::vector<IndexEntry> index;
    for (int k = 1; k <= count; ++k) {
        AddressRecord r = Person(QStringLiteral("Bär %1").arg(k));
        r.setSegment(AdrSeg::Notiz, QStringLiteral("Öl"));
        records.push_back(r);
        if (k != 2)
            index.push_back(IndexEntry::Live(count + 1 - k));
    }
    index.push_back({IndexEntry::kDeleted, std::int16_t(count - 1)});
    Env env;
    env.start(records, Index(index));
    const QByteArray data = Read(env.wdb());
    const std::vector<IndexEntry> entries = env.entries();

    Show(env.db.prompter(), SaveAsciiCopy(env.db, env.view, AskThrough(env.db.prompter())));

    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(
        env.prompter.lastText(),
        QStringLiteral("Die aktuelle Datenbank konnte als\r\nKUNDEN.DBK (ASCII-Zeichensatz)\r\ngespeichert werden!"));
    QCOMPARE(env.prompter.messages[0].icon, MsgIcon::Information);

    // Every record at its own number, deleted ones too, ä as 0x84 and Ö as 0x99.
    const QByteArray dbk = Read(env.path(QStringLiteral("KUNDEN.DBK")));
    QCOMPARE(dbk.size(), count * kRecordSize);
    QByteArray expected = data;
    expected.replace('\xE4', '\x84').replace('\xD6', '\x99');
    QCOMPARE(dbk, expected);
    QCOMPARE(dbk.count('\x84'), count);
    QCOMPARE(dbk.mid(0, 4), QByteArray("B\x84r "));
    QCOMPARE(dbk.mid(420, 2), QByteArray("\x99l"));
    QCOMPARE(OemToAnsi(dbk), data);

    QCOMPARE(env.displays.status,
             (QStringList{"Speichern der Datei KUNDEN.DBK", "Konvertierung in den ASCII-Zeichensatz...", QString()}));

    // The index, exactly what the .WID holds once it is written.
    const QByteArray idx = Read(env.path(QStringLiteral("KUNDEN.IDX")));
    QCOMPARE(idx.size(), 3 * count);
    env.db.indexChanged = true;
    env.db.WriteIndexFile();
    QCOMPARE(idx, Read(env.wid()));
    QCOMPARE(GetFileAttributes(env.path(QStringLiteral("KUNDEN.DBK"))), kAttrReadOnly);
    QCOMPARE(GetFileAttributes(env.path(QStringLiteral("KUNDEN.IDX"))), kAttrReadOnly);
    QCOMPARE(env.files(), (QStringList{"KUNDEN.DBK", "KUNDEN.IDX", "KUNDEN.WDB", "KUNDEN.WID"}));

    // The open database is untouched.
    QCOMPARE(Read(env.wdb()), data);
    QVERIFY(env.entries() == entries);
    QVERIFY(env.db.dataFile.isOpen());
}

void TestReorganisation::asciiSaveAcrossBlocks()
{
    // More records than several blocks of the save hold, in a scattered
    // order, the file's last record only in part and carried after the
    // index. In memory, the entry of record 582 (the last of the first block
    // of 256 KiB) names record 1303, beyond the end of the file, instead: 582
    // becomes NUL bytes (no entry names it), 1302 too (beyond the records
    // carried and named by none), 1303 spaces, 1301 is completed with spaces.
    const int count = 1300;
    std::vector<AddressRecord> records;
    for (int k = 1; k <= count + 1; ++k)
        records.push_back(Person(QStringLiteral("Bär %1").arg(k), QStringLiteral("Jörg")));
    std::vector<IndexEntry> index;
    for (int k = 1; k <= count; ++k)
        index.push_back(IndexEntry::Live(std::int16_t((k * 397) % count + 1)));
    Env env;
    env.start({records.begin(), records.end() - 1}, Index(index));
    const QByteArray data = Records(records).left(qsizetype(count) * kRecordSize + 300);
    QVERIFY(Write(env.wdb(), data));
    env.db.ReopenDataFile();
    QCOMPARE(env.db.recordsBeyondIndex(), 1);
    for (int k = 1; k <= count; ++k)
        if (env.db.indexTable[size_t(k)].recordNumber == 582)
            env.db.indexTable[size_t(k)].recordNumber = 1303;

    Show(env.db.prompter(), SaveAsciiCopy(env.db, env.view, AskThrough(env.db.prompter())));
    QCOMPARE(env.prompter.messages.size(), 1);
    QVERIFY(env.prompter.lastText().startsWith(QStringLiteral("Die aktuelle Datenbank konnte als")));

    QByteArray expected = data + QByteArray(150, ' ');
    expected.replace(581 * kRecordSize, kRecordSize, QByteArray(kRecordSize, '\0'));
    expected += QByteArray(kRecordSize, '\0') + QByteArray(kRecordSize, ' ');
    expected.replace('\xE4', '\x84').replace('\xF6', '\x94');
    const QByteArray dbk = Read(env.path(QStringLiteral("KUNDEN.DBK")));
    QCOMPARE(dbk.size(), 1303 * kRecordSize);
    for (int record = 1; record <= 1303; ++record)
        QVERIFY2(dbk.mid(qsizetype(record - 1) * kRecordSize, kRecordSize) ==
                     expected.mid(qsizetype(record - 1) * kRecordSize, kRecordSize),
                 qPrintable(QStringLiteral("record %1").arg(record)));
    QCOMPARE(dbk, expected);
}

void TestReorganisation::asciiSaveAgain_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("overwritten after Yes") << true;
    QTest::newRow("kept after No") << false;
}

void TestReorganisation::asciiSaveAgain()
{
    QFETCH(bool, overwrite);
    Env env;
    env.start(People());
    Show(env.db.prompter(), SaveAsciiCopy(env.db, env.view, AskThrough(env.db.prompter())));
    const QString dbk = env.path(QStringLiteral("KUNDEN.DBK"));
    const QByteArray first = Read(dbk);
    const QByteArray firstIndex = Read(env.path(QStringLiteral("KUNDEN.IDX")));

    // One address more, and an edit the copy is to take along.
    Show(env.db.prompter(), InsertRecord(env.db, env.view));
    env.db.setSegmentText(int(AdrSeg::Nachname), QStringLiteral("Jäger"));
    env.settle();
    env.prompter.answers << (overwrite ? MsgAnswer::Yes : MsgAnswer::No);

    Show(env.db.prompter(), SaveAsciiCopy(env.db, env.view, AskThrough(env.db.prompter())));

    QCOMPARE(env.prompter.messages[0].text,
             QStringLiteral("KUNDEN.DBK existiert schon!\r\nMöchten Sie diese überschreiben?"));
    QCOMPARE(env.prompter.messages[0].title, QStringLiteral("Meldung"));
    QCOMPARE(env.prompter.messages.size(), overwrite ? 2 : 1);
    if (overwrite) {
        QCOMPARE(Read(dbk), AnsiToOem(Read(env.wdb())));
        QVERIFY(Read(dbk).contains("J\x84ger"));
        QCOMPARE(Read(env.path(QStringLiteral("KUNDEN.IDX"))).size(), 33);
    } else {
        QCOMPARE(Read(dbk), first);
        QCOMPARE(Read(env.path(QStringLiteral("KUNDEN.IDX"))), firstIndex);
    }
    QCOMPARE(GetFileAttributes(dbk), kAttrReadOnly);
    QCOMPARE(env.files(), (QStringList{"KUNDEN.DBK", "KUNDEN.IDX", "KUNDEN.WDB"}));
}

void TestReorganisation::asciiSaveRefused_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("no room") << "no room"
                             << "Der Speicherplatz ist nicht ausreichend!";
    QTest::newRow("a folder in the way") << "folder" << kSaveFailed + SystemErrorText(EISDIR);
}

void TestReorganisation::asciiSaveRefused()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    Env env;
    env.start(People());
    if (situation == QLatin1String("no room"))
        env.db.freeSpace = 10 * 453 - 1;
    else
        QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("KUNDEN.DBK")));
    const QStringList files = env.files();

    Show(env.db.prompter(), SaveAsciiCopy(env.db, env.view, AskThrough(env.db.prompter())));

    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.lastText(), message);
    QCOMPARE(env.prompter.messages[0].icon, MsgIcon::Critical);
    QCOMPARE(env.files(), files); // no .IDX, no half-written file left
    QVERIFY(env.db.dataFile.isOpen());
}

void TestReorganisation::plantedTempLinkChangesNothingItNames()
{
    // Another user linked KUNDEN.TMP to a file of this user's in a folder
    // others may write: the link itself goes, the file it names keeps its
    // content and its mode.
    QTemporaryDir own;
    const QString mine = own.filePath(QStringLiteral("privat.txt"));
    QVERIFY(Write(mine, "privat"));
    QVERIFY(::chmod(QFile::encodeName(mine).constData(), 0640) == 0);
    StoreEnv env;
    env.start({Person(QStringLiteral("A")), Person(QStringLiteral("B"))},
              Index({IndexEntry::Live(1), IndexEntry{IndexEntry::kDeleted, 2}}));
    QVERIFY(::chmod(QFile::encodeName(env.dir.path()).constData(), 0777) == 0);
    PLANT_FOREIGN_LINK(mine, env.tmp());
    env.prompter.answers << MsgAnswer::Yes;

    Show(env.db.prompter(), Reorganise(env.db, env.view, AskThrough(env.db.prompter())));

    QCOMPARE(env.prompter.messages.size(), 1); // the question only
    QCOMPARE(Read(env.wdb()), Records({Person(QStringLiteral("A"))}));
    QCOMPARE(env.db.liveCount, 1);
    QVERIFY(!QFileInfo(env.tmp()).isSymLink());
    QVERIFY(!QFileInfo::exists(env.tmp()));
    QCOMPARE(Read(mine), QByteArray("privat"));
    struct stat st { };
    QVERIFY(::stat(QFile::encodeName(mine).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
}

QTEST_GUILESS_MAIN(TestReorganisation)
#include "tst_reorganisation.moc"
