// The record layout, the index trust rule and the primitives of the open
// database, on real files in a temp folder.

#include "Database.h"
#include "FileFaults.h"
#include "FileHelpers.h"
#include "LockedFile.h"
#include "PromptedDialogs.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <sys/stat.h>

using namespace TestFiles;

namespace {

struct OpenDb : TempDatabase {
    // Opens KUNDEN.WDB in the temp folder the way start-up does.
    void open()
    {
        openWritten();
        if (db->liveCount == 0) {
            db->clearCurrent();
            db->AddRecordSlot();
        }
        db->ShowRecord();
    }
};

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundedCount_data();
    void roundedCount();
    void recordLayout();
    void loadIndex_data();
    void loadIndex();
    void emptyDataFileOpensAsOneBlankAddress();
    void shortLastRecordIsReadPaddedAndSavedWhole();
    void blockReadGivesWhatEachReadGives();
    void savingWritesOnlyTheEditedRecord();
    void emptyBoxesSaveAsSpaces();
    void addRecordSlotReusesDeletedRecord();
    void addRecordSlotAppends();
    void writeIndexFile();
    void writeIndexFailureKeepsOldIndex();
    void secondOpenIsRefused();
    void folderWithoutLocksIsRefused_data();
    void folderWithoutLocksIsRefused();
    void savedAddressIsOnTheDisk();
    void readOnlyMarkGoesOnTheOpenFile();
    void closingFlushesOnlyWhatWasWritten();
    void anotherUsersLinkIsNoDataFile();
    void otherOpenFailureNamesError();
};

void TestDatabase::roundedCount_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<qint64>("count");
    QTest::newRow("empty") << qint64(0) << qint64(450) << qint64(0);
    QTest::newRow("half goes to even 0") << qint64(225) << qint64(450) << qint64(0);
    QTest::newRow("half goes to even 2") << qint64(675) << qint64(450) << qint64(2);
    QTest::newRow("700 is 2") << qint64(700) << qint64(450) << qint64(2);
    QTest::newRow("600 is 1") << qint64(600) << qint64(450) << qint64(1);
    QTest::newRow("exact") << qint64(1350) << qint64(450) << qint64(3);
    QTest::newRow("index 8 bytes") << qint64(8) << qint64(3) << qint64(3);
    QTest::newRow("index half") << qint64(7) << qint64(2) << qint64(4);
}

void TestDatabase::roundedCount()
{
    QFETCH(qint64, length);
    QFETCH(qint64, unit);
    QFETCH(qint64, count);
    QCOMPARE(RoundedCount(length, unit), count);
}

void TestDatabase::recordLayout()
{
    AddressRecord r;
    r.setSegment(AdrSeg::Nachname, QStringLiteral("Müller"));
    r.setSegment(AdrSeg::Titel, QStringLiteral("Dr."));
    r.setSegment(AdrSeg::Notiz, QStringLiteral("  eingerückt"));
    r.setSegment(AdrSeg::Ort, QString(31, QLatin1Char('x')));
    const QByteArray bytes(r.bytes.data(), kRecordSize);

    // The last name is stored first: six ANSI bytes (ü = 0xFC), then 24 spaces.
    QCOMPARE(bytes.left(30), QByteArray("M\xFCller") + QByteArray(24, ' '));
    QCOMPARE(bytes.mid(30, 30), QByteArray("Dr.") + QByteArray(27, ' '));
    QCOMPARE(bytes.mid(300, 30), QByteArray(30, 'x'));
    QCOMPARE(r.segment(AdrSeg::Ort).size(), 30);
    // Trailing spaces go on reading, leading ones stay.
    QCOMPARE(r.segment(AdrSeg::Notiz), QStringLiteral("  eingerückt"));
    QCOMPARE(r.segment(AdrSeg::Nachname), QStringLiteral("Müller"));
    QCOMPARE(r.segment(AdrSeg::Vorname), QString());
}

void TestDatabase::loadIndex_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QByteArray>("index"); // null: no index file
    QTest::addColumn<int>("entryCount");
    QTest::addColumn<int>("liveCount");
    QTest::addColumn<QList<int>>("recordNumbers");
    QTest::addColumn<bool>("damaged"); // rebuilt with the message

    const auto live = IndexEntry::kLive;
    const auto del = IndexEntry::kDeleted;
    const QByteArray deletedTail = Index({{live, 2}, {live, 1}, {del, 3}});
    QTest::newRow("no index: record order") << 3 << QByteArray() << 3 << 3 << QList<int>{1, 2, 3} << false;
    QTest::newRow("trusted with deleted tail") << 3 << deletedTail << 3 << 2 << QList<int>{2, 1, 3} << false;
    QTest::newRow("deleted in front is shown like live")
        << 3 << Index({{del, 1}, {live, 2}, {del, 3}}) << 3 << 2 << QList<int>{1, 2, 3} << false;
    QTest::newRow("count differs: rebuilt")
        << 3 << Index({{live, 2}, {live, 1}}) << 3 << 3 << QList<int>{1, 2, 3} << false;
    QTest::newRow("all deleted") << 2 << Index({{del, 2}, {del, 1}}) << 2 << 0 << QList<int>{2, 1} << false;
    // 3n − 1 and 3n + 1 bytes round to n entries: trusted; the missing high
    // byte of the last record number reads as 0.
    QTest::newRow("last entry one byte short") << 3 << deletedTail.left(8) << 3 << 2 << QList<int>{2, 1, 3} << false;
    QTest::newRow("one byte over") << 3 << deletedTail + QByteArray(1, 'x') << 3 << 2 << QList<int>{2, 1, 3} << false;
    // Record numbers that leave the data file or repeat: rebuilt.
    for (const auto& [name, number] : std::initializer_list<std::pair<const char*, int>>{{"record number 0", 0},
                                                                                         {"negative", -1},
                                                                                         {"beyond the data file", 4},
                                                                                         {"32767", 32767},
                                                                                         {"repeated", 1}}) {
        QTest::newRow(name) << 3 << Index({{live, 2}, {live, 1}, {del, std::int16_t(number)}}) << 3 << 3
                            << QList<int>{1, 2, 3} << true;
    }
    QTest::newRow("short last entry names 0")
        << 3 << Index({{live, 2}, {live, 3}, {live, 256}}).left(8) << 3 << 3 << QList<int>{1, 2, 3} << true;
}

void TestDatabase::loadIndex()
{
    QFETCH(int, records);
    QFETCH(QByteArray, index);
    QFETCH(int, entryCount);
    QFETCH(int, liveCount);
    QFETCH(QList<int>, recordNumbers);
    QFETCH(bool, damaged);

    OpenDb t;
    std::vector<AddressRecord> recs;
    for (int i = 1; i <= records; ++i)
        recs.push_back(Person(QStringLiteral("Name%1").arg(i)));
    QVERIFY(Write(t.wdb(), Records(recs)));
    if (!index.isNull())
        QVERIFY(Write(t.wid(), index));

    Database db(t.prompter);
    db.basePath = t.path(QStringLiteral("KUNDEN"));
    db.dataFileName = QStringLiteral("KUNDEN.WDB");
    db.dataFile = db.OpenDataFile(db.dataFilePath());
    db.indexChanged = true;
    db.LoadIndex();
    QCOMPARE(db.entryCount, entryCount);
    QCOMPARE(db.liveCount, liveCount);
    QCOMPARE(db.currentPosition, 1);
    QVERIFY(!db.indexChanged);
    for (int k = 1; k <= entryCount; ++k)
        QCOMPARE(int(db.indexTable[size_t(k)].recordNumber), recordNumbers[k - 1]);
    // Loading never writes the index file.
    QCOMPARE(Read(t.wid()), index.isNull() ? QByteArray() : index);
    // A damaged index is told once.
    QCOMPARE(t.prompter.messages.size(), damaged ? 1 : 0);
    if (damaged) {
        QCOMPARE(t.prompter.lastText(),
                 QStringLiteral("Die Index-Datei ist beschädigt und wurde neu aufgebaut.\r\n"
                                "Alle Adressen sind wieder in der Reihenfolge der Datei zu sehen."));
        QCOMPARE(t.prompter.messages.last().icon, MsgIcon::Information);
    }
}

void TestDatabase::emptyDataFileOpensAsOneBlankAddress()
{
    OpenDb t;
    QVERIFY(Write(t.wdb(), QByteArray()));
    t.open();
    QCOMPARE(t.db->entryCount, 1);
    QCOMPARE(t.db->liveCount, 1);
    QCOMPARE(Read(t.wdb()), QByteArray(450, ' '));
    QVERIFY(!QFileInfo::exists(t.wid()));
    QVERIFY(t.prompter.messages.isEmpty());
}

void TestDatabase::shortLastRecordIsReadPaddedAndSavedWhole()
{
    // 700 bytes count as 2 records; the second holds only its first 250 bytes.
    OpenDb t;
    AddressRecord second = Person(QStringLiteral("Bauer"), QStringLiteral("Bernd"));
    second.setSegment(AdrSeg::Firma1, QStringLiteral("Bauer GmbH")); // bytes 120..149
    const QByteArray first = Records({Person(QStringLiteral("Albers"), QStringLiteral("Anna"))});
    QVERIFY(Write(t.wdb(), first + Records({second}).left(250)));
    t.open();
    QCOMPARE(t.db->liveCount, 2);

    t.db->currentPosition = 2;
    t.db->ShowRecord();
    QCOMPARE(t.db->segmentText(int(AdrSeg::Nachname)), QStringLiteral("Bauer"));
    QCOMPARE(t.db->segmentText(int(AdrSeg::Firma1)), QStringLiteral("Bauer GmbH"));
    QCOMPARE(t.db->segmentText(int(AdrSeg::Notiz)), QString()); // beyond the end: blank

    t.db->setSegmentText(int(AdrSeg::Notiz), QStringLiteral("Stammkunde"));
    t.db->SaveCurrentRecord();
    second.setSegment(AdrSeg::Notiz, QStringLiteral("Stammkunde"));
    QCOMPARE(Read(t.wdb()), first + Records({second}));

    // A new record after a short last one leaves no NUL gap in between.
    QVERIFY(Write(t.wdb(), first + Records({second}).left(250)));
    t.open();
    t.db->clearCurrent();
    t.db->AddRecordSlot();
    QCOMPARE(Read(t.wdb()), first + Records({second}).left(250) + QByteArray(200, ' ') + QByteArray(450, ' '));
    QVERIFY(t.prompter.messages.isEmpty());
}

void TestDatabase::blockReadGivesWhatEachReadGives()
{
    // More records than one block read takes (about 1 MiB), the last one only
    // in part; positions name them in a scattered order, one of them a record
    // wholly beyond the end of the file.
    OpenDb t;
    const int whole = 2400;
    std::vector<AddressRecord> records;
    for (int k = 1; k <= whole + 1; ++k)
        records.push_back(Person(QStringLiteral("Name %1").arg(k), QStringLiteral("Vorname %1").arg(k)));
    QVERIFY(Write(t.wdb(), Records(records).left(qsizetype(whole) * kRecordSize + 300)));
    t.open();
    QCOMPARE(t.db->entryCount, whole + 1);
    for (int k = 1; k <= whole + 1; ++k)
        t.db->indexTable[size_t(k)].recordNumber = std::int16_t((k * 7919) % (whole + 1) + 1);
    t.db->indexTable[size_t(5)].recordNumber = std::int16_t(whole + 2); // beyond the end

    for (const auto& [first, last] : std::vector<std::pair<int, int>>{{1, whole + 1}, {3, 9}, {whole, whole + 1}}) {
        AddressBlock block;
        block.Load(*t.db, first, last);
        QVERIFY(!block.record(first - 1));
        QVERIFY(!block.record(last + 1));
        for (int position = first; position <= last; ++position) {
            AddressRecord single;
            const bool read = t.db->ReadAddress(position, single);
            const char* bytes = block.record(position);
            QCOMPARE(bytes != nullptr, read);
            if (read)
                QCOMPARE(QByteArray(bytes, kRecordSize), QByteArray(single.bytes.data(), kRecordSize));
        }
    }
}

void TestDatabase::savingWritesOnlyTheEditedRecord()
{
    OpenDb t;
    const QByteArray before = Records({Person(QStringLiteral("Albers"), QStringLiteral("Anna")),
                                       Person(QStringLiteral("Bauer"), QStringLiteral("Bernd")),
                                       Person(QStringLiteral("Clausen"))});
    QVERIFY(Write(t.wdb(), before));
    t.open();
    t.db->currentPosition = 2;
    t.db->ShowRecord();
    QCOMPARE(t.db->segmentText(int(AdrSeg::Vorname)), QStringLiteral("Bernd"));
    QVERIFY(!t.db->recordChanged);

    t.db->setSegmentText(int(AdrSeg::Vorname), QStringLiteral("Jörg"));
    QVERIFY(t.db->IsRecordChanged());
    t.db->SaveCurrentRecord();
    QVERIFY(!t.db->recordChanged);
    QVERIFY(!t.db->busy);

    QByteArray expected = before;
    expected.replace(450 + 60, 30, QByteArray("J\xF6rg") + QByteArray(26, ' '));
    QCOMPARE(Read(t.wdb()), expected);
}

void TestDatabase::emptyBoxesSaveAsSpaces()
{
    OpenDb t;
    QVERIFY(Write(t.wdb(), Records({Person(QStringLiteral("Albers"), QStringLiteral("Anna"))})));
    t.open();
    for (int i = 0; i < kSegmentCount; ++i)
        t.db->setSegmentText(i, QString());
    t.db->SaveCurrentRecord();
    QCOMPARE(Read(t.wdb()), QByteArray(450, ' '));
}

void TestDatabase::addRecordSlotReusesDeletedRecord()
{
    OpenDb t;
    std::vector<AddressRecord> recs;
    for (int i = 1; i <= 7; ++i)
        recs.push_back(Person(QStringLiteral("Name%1").arg(i)));
    QVERIFY(Write(t.wdb(), Records(recs)));
    const auto live = IndexEntry::kLive;
    QVERIFY(Write(t.wid(), Index({{live, 1},
                                  {live, 2},
                                  {live, 3},
                                  {live, 4},
                                  {live, 5},
                                  {IndexEntry::kDeleted, 7},
                                  {IndexEntry::kDeleted, 6}})));
    t.open();
    QCOMPARE(t.db->liveCount, 5);
    t.db->showFreeSpace(100000);

    t.db->clearCurrent();
    t.db->setSegmentText(int(AdrSeg::Nachname), QStringLiteral("Neu"));
    t.db->AddRecordSlot();
    QCOMPARE(t.db->liveCount, 6);
    QCOMPARE(t.db->entryCount, 7);
    QCOMPARE(t.db->currentPosition, 6);
    QCOMPARE(t.db->indexTable[6], IndexEntry::Live(7));
    QCOMPARE(t.db->freeSpace, 100000.0);
    const QByteArray data = Read(t.wdb());
    QCOMPARE(data.size(), 7 * 450);
    QCOMPARE(data.mid(6 * 450, 30), QByteArray("Neu") + QByteArray(27, ' '));
}

void TestDatabase::addRecordSlotAppends()
{
    OpenDb t;
    std::vector<AddressRecord> recs;
    for (int i = 1; i <= 5; ++i)
        recs.push_back(Person(QStringLiteral("Name%1").arg(i)));
    QVERIFY(Write(t.wdb(), Records(recs)));
    t.open();
    t.db->showFreeSpace(100000);
    t.db->clearCurrent();
    t.db->AddRecordSlot();
    QCOMPARE(t.db->liveCount, 6);
    QCOMPARE(t.db->entryCount, 6);
    QCOMPARE(t.db->indexTable[6], IndexEntry::Live(6));
    QCOMPARE(t.db->freeSpaceText(), QStringLiteral("99550 Bytes frei"));
    QCOMPARE(Read(t.wdb()).size(), 6 * 450);
}

void TestDatabase::writeIndexFile()
{
    OpenDb t;
    QVERIFY(Write(t.wdb(),
                  Records({Person(QStringLiteral("A")), Person(QStringLiteral("B")), Person(QStringLiteral("C"))})));
    t.open();

    t.db->WriteIndexFile(); // unchanged: no file
    QVERIFY(!QFileInfo::exists(t.wid()));

    t.db->indexTable[1] = IndexEntry::Live(3);
    t.db->indexTable[3] = {IndexEntry::kDeleted, 1};
    t.db->liveCount = 2;
    t.db->indexChanged = true;
    t.db->WriteIndexFile();
    QVERIFY(!t.db->indexChanged);
    QVERIFY(!t.db->busy);
    QCOMPARE(Read(t.wid()), QByteArray("\x20\x03\x00\x20\x02\x00\xFF\x01\x00", 9));
    QCOMPARE(GetFileAttributes(t.wid()), kAttrReadOnly);
    // Nothing is left beside it.
    QCOMPARE(QDir(t.dir.path()).entryList(QDir::Files).size(), 2);

    // A second write replaces the read-only file.
    t.db->indexTable[1] = IndexEntry::Live(1);
    t.db->indexTable[3] = {IndexEntry::kDeleted, 3};
    t.db->indexChanged = true;
    t.db->WriteIndexFile();
    QCOMPARE(Read(t.wid()), QByteArray("\x20\x01\x00\x20\x02\x00\xFF\x03\x00", 9));
    QVERIFY(t.prompter.messages.isEmpty());
}

void TestDatabase::writeIndexFailureKeepsOldIndex()
{
    REQUIRE_WRITE_BITS();
    OpenDb t;
    QVERIFY(Write(t.wdb(), Records({Person(QStringLiteral("A")), Person(QStringLiteral("B"))})));
    const QByteArray oldIndex = Index({{IndexEntry::kLive, 2}, {IndexEntry::kDeleted, 1}});
    QVERIFY(Write(t.wid(), oldIndex));
    t.open();
    QFile::setPermissions(t.dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    t.db->indexTable[2].status = IndexEntry::kLive;
    t.db->indexChanged = true;
    t.db->WriteIndexFile();
    QFile::setPermissions(t.dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY(t.db->indexChanged);
    QVERIFY(!t.db->busy);
    QCOMPARE(t.prompter.messages.size(), 1);
    QVERIFY(t.prompter.lastText().startsWith(QStringLiteral("Indizes können nicht gespeichert werden!\r\n")));
    QCOMPARE(t.prompter.messages.last().icon, MsgIcon::Information);
    QCOMPARE(Read(t.wid()), oldIndex);
}

// A file system that cannot lock (NFS without its lock service gives
// ENOLCK, a FUSE file system without locks EOPNOTSUPP or ENOSYS): the
// database is refused, not opened without a lock.
void TestDatabase::folderWithoutLocksIsRefused_data()
{
    QTest::addColumn<int>("err");
    QTest::newRow("ENOLCK") << ENOLCK;
    QTest::newRow("EOPNOTSUPP") << EOPNOTSUPP;
    QTest::newRow("ENOSYS") << ENOSYS;
}

void TestDatabase::folderWithoutLocksIsRefused()
{
    QFETCH(int, err);
    QTemporaryDir dir;
    const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(Write(wdb, Records({Person(QStringLiteral("A"))})));
    ScriptedPrompter prompter;
    Database db(prompter);
    FileFaults::Inject(FileFaults::Op::Lock, 1, err);
    LockedFile f = db.OpenDataFile(wdb);
    FileFaults::Clear();
    QVERIFY(!f.isOpen());
    QCOMPARE(prompter.messages.size(), 1);
    QCOMPARE(prompter.lastText(), wdb + QStringLiteral("\rliegt in einem Ordner ohne Dateisperren!\r\n"
                                                       "Die Datenbank kann dort nicht gemeinsam bearbeitet werden."));
    QCOMPARE(prompter.messages.last().icon, MsgIcon::Critical);
    QCOMPARE(Read(wdb), Records({Person(QStringLiteral("A"))}));
    // The next open, with the lock, works.
    QVERIFY(db.OpenDataFile(wdb).isOpen());
}

void TestDatabase::secondOpenIsRefused()
{
    OpenDb t;
    QVERIFY(Write(t.wdb(), Records({Person(QStringLiteral("A"))})));
    t.open();

    ScriptedPrompter other;
    Database second(other);
    LockedFile f = second.OpenDataFile(t.wdb());
    QVERIFY(!f.isOpen());
    QCOMPARE(other.messages.size(), 1);
    QCOMPARE(other.lastText(), t.wdb() + QStringLiteral("\rwird bereits bearbeitet!"));
    QCOMPARE(other.messages.last().icon, MsgIcon::Critical);
    // The reading test sees the lock too.
    QVERIFY(!TestFileReadable(other, t.wdb()));
    QVERIFY(other.lastText().endsWith(QStringLiteral("\r\nwird bereits bearbeitet!")));

    // The first one keeps working.
    t.db->setSegmentText(int(AdrSeg::Ort), QStringLiteral("Köln"));
    t.db->SaveCurrentRecord();
    QVERIFY(t.prompter.messages.isEmpty());
    QCOMPARE(Read(t.wdb()).mid(300, 4), QByteArray("K\xF6ln"));

    // Once it is closed the database can be opened again.
    Database::CloseDataFile(t.db->dataFile);
    QVERIFY(second.OpenDataFile(t.wdb()).isOpen());
}

void TestDatabase::otherOpenFailureNamesError()
{
    OpenDb t;
    ScriptedPrompter p;
    Database db(p);
    const QString path = t.path(QStringLiteral("fehlt/KUNDEN.WDB"));
    QVERIFY(!db.OpenDataFile(path).isOpen());
    QCOMPARE(p.messages.size(), 1);
    const QString text = p.lastText();
    QVERIFY2(text.startsWith(QStringLiteral("Fehler beim Ladevorgang von\r\n") + path + QStringLiteral(":\r\n")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(" (Fehler No. 53)")), qPrintable(text));
}

void TestDatabase::savedAddressIsOnTheDisk()
{
    // Saving flushes the record to the disk; a flush that fails is a failed
    // save: the message, and the address stays changed for the next attempt.
    OpenDb t;
    QVERIFY(Write(t.wdb(), Records({Person(QStringLiteral("Meier"))})));
    t.open();
    t.db->setSegmentText(int(AdrSeg::Nachname), QStringLiteral("Schulz"));

    FileFaults::Inject(FileFaults::Op::Sync, 1, EIO);
    t.db->SaveCurrentRecord();
    FileFaults::Clear();
    QCOMPARE(t.prompter.lastText(),
             QStringLiteral("Einträge können nicht gespeichert werden!\r\n") + SystemErrorText(EIO));
    QVERIFY(t.db->recordChanged);

    t.prompter.clear();
    t.db->SaveCurrentRecord();
    QVERIFY(t.prompter.messages.isEmpty());
    QVERIFY(!t.db->recordChanged);
    QCOMPARE(Read(t.wdb()), Records({Person(QStringLiteral("Schulz"))}));
}

void TestDatabase::closingFlushesOnlyWhatWasWritten()
{
    // A data file only read is marked read-only and closed without a flush:
    // the failure planned for the next flush is still due afterwards. One
    // written since its last flush is flushed on closing.
    OpenDb t;
    QVERIFY(Write(t.wdb(), Records({Person(QStringLiteral("Meier"))})));
    t.open();
    LockedFile probe = LockedFile::Open(t.path(QStringLiteral("probe")));
    QVERIFY(probe.isOpen());
    FileFaults::Inject(FileFaults::Op::Sync, 1, EIO);
    QVERIFY(t.db->CloseDataFileReadOnly());
    const bool stillDue = !probe.syncData();
    FileFaults::Clear();
    QVERIFY(stillDue);
    struct stat st { };
    QVERIFY(::stat(QFile::encodeName(t.wdb()).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0222, 0u);

    LockedFile written = LockedFile::Open(t.path(QStringLiteral("written")));
    QVERIFY(written.writeAt(0, "x", 1));
    FileFaults::Inject(FileFaults::Op::Sync, 1, EIO);
    Database::CloseDataFile(written);
    const bool flushedOnClose = probe.syncData();
    FileFaults::Clear();
    QVERIFY(flushedOnClose);
}

void TestDatabase::readOnlyMarkGoesOnTheOpenFile()
{
    // While the database is open its name comes to be a link to another
    // file: the read-only mark still goes on the file that was open.
    OpenDb t;
    QVERIFY(Write(t.wdb(), Records({Person(QStringLiteral("Meier"))})));
    t.open();
    const QString other = t.path(QStringLiteral("privat.txt"));
    QVERIFY(Write(other, "privat"));
    QVERIFY(::chmod(QFile::encodeName(other).constData(), 0644) == 0);
    const QString moved = t.path(QStringLiteral("KUNDEN.ALT"));
    QVERIFY(QFile::rename(t.wdb(), moved));
    QVERIFY(PlantLink(other, t.wdb(), ::geteuid()));

    QVERIFY(t.db->CloseDataFileReadOnly());
    QVERIFY(!t.db->dataFile.isOpen());
    QCOMPARE(GetFileAttributes(moved), kAttrReadOnly);
    QCOMPARE(GetFileAttributes(other), kAttrArchive);
    QVERIFY(!t.db->CloseDataFileReadOnly()); // nothing open: nothing marked
}

void TestDatabase::anotherUsersLinkIsNoDataFile()
{
    // In a folder others may write, another user's link named like the data
    // file is refused: the addresses would go into the file it names.
    QTemporaryDir own;
    const QString mine = own.filePath(QStringLiteral("privat.txt"));
    QVERIFY(Write(mine, "privat"));
    OpenDb t;
    QVERIFY(::chmod(QFile::encodeName(t.dir.path()).constData(), 0777) == 0);
    PLANT_FOREIGN_LINK(mine, t.wdb());
    Database db(t.prompter);
    LockedFile file = db.OpenDataFile(t.wdb());
    QVERIFY(!file.isOpen());
    QCOMPARE(t.prompter.messages.size(), 1);
    QCOMPARE(t.prompter.lastText(), QStringLiteral("Achtung!\r\n") + t.wdb() +
                                        QStringLiteral("\r\nist eine Verknüpfung eines anderen Benutzers!\r\n"
                                                       "Die Datei wird nicht verändert."));
    QCOMPARE(Read(mine), QByteArray("privat"));
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
