// A data file of more than 20000 records: the first 20000 are worked on, the
// rest stay in the file, and no operation that writes the database whole
// drops a record.

#include "Charset.h"
#include "Database.h"
#include "Lifecycle.h"
#include "RecordOperations.h"
#include "Reorganisation.h"
#include "StoreFixture.h"
#include "TestFiles.h"

#include <QFileInfo>
#include <QTest>

#include <algorithm>

using namespace TestFiles;

namespace {

constexpr int kRecords = kMaxEntries + 5;

QString Name(int k)
{
    return QStringLiteral("Name %1").arg(k);
}

QByteArray Numbered(int count)
{
    std::vector<AddressRecord> records;
    for (int k = 1; k <= count; ++k)
        records.push_back(Person(Name(k)));
    return Records(records);
}

QString Hint(int records)
{
    return QStringLiteral("Die Datenbank enthält %1 Datensätze;\r\n"
                          "bearbeitet werden können die ersten 20000.\r\n"
                          "Die übrigen bleiben in der Datei erhalten.")
        .arg(records);
}

// Opens path's database afresh, as the next start of the program would
// (the open database lets go of its data file meanwhile).
struct Reopened {
    ScriptedPrompter prompter;
    Database db{prompter};
    Database& open;
    Reopened(Database& openDb, const QString& dataPath) : open(openDb)
    {
        Database::CloseDataFile(open.dataFile);
        db.basePath = dataPath.left(dataPath.lastIndexOf(QLatin1Char('.')));
        db.dataExtension = dataPath.mid(dataPath.lastIndexOf(QLatin1Char('.')));
        db.dataFile = db.OpenDataFile(dataPath);
        db.LoadIndex();
    }
    ~Reopened()
    {
        Database::CloseDataFile(db.dataFile);
        open.dataFile = open.OpenDataFile(open.dataFilePath());
    }
};

// Every record number of an index file, in file order.
QList<int> RecordNumbers(const QByteArray& index)
{
    QList<int> numbers;
    for (qsizetype at = 0; at + kIndexEntrySize <= index.size(); at += kIndexEntrySize)
        numbers << DecodeIndexEntry(index.constData() + at).recordNumber;
    return numbers;
}

} // namespace

class TestLargeDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyOperationKeepsEveryRecord();
};

void TestLargeDatabase::everyOperationKeepsEveryRecord()
{
    StoreEnv env;
    QByteArray data = Numbered(kRecords);
    QVERIFY(Write(env.wdb(), data));
    Database& db = env.db;

    // Opening: the first 20000 are worked on, once told.
    QVERIFY(Show(db.prompter(),
                 OpenDatabase(db, env.view, QStringLiteral("KUNDEN.WDB"), env.dir.path() + QLatin1Char('/'))));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.lastText(), Hint(kRecords));
    QCOMPARE(env.prompter.messages[0].icon, MsgIcon::Information);
    QCOMPARE(db.entryCount, kMaxEntries);
    QCOMPARE(db.liveCount, kMaxEntries);
    QCOMPARE(db.recordsBeyondIndex(), 5);
    db.freeSpace = 1e12;
    env.settle();

    // An edit of the last address worked on, the deletion of the first.
    db.currentPosition = kMaxEntries;
    db.ShowRecord();
    QCOMPARE(db.segmentText(int(AdrSeg::Nachname)), Name(kMaxEntries));
    db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Ulm"));
    db.SaveCurrentRecord();
    data.replace(qsizetype(kMaxEntries - 1) * kRecordSize + 300, 3, "Ulm");
    QCOMPARE(Read(env.wdb()), data);
    db.currentPosition = 1;
    db.ShowRecord();
    env.prompter.answers << MsgAnswer::Yes;
    Show(db.prompter(), DeleteRecord(db, env.view, AskThrough(db.prompter())));
    QCOMPARE(db.liveCount, kMaxEntries - 1);
    QCOMPARE(Read(env.wdb()), data);

    // No room for a new address.
    Show(db.prompter(), InsertRecord(db, env.view));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Maximale Datensatz-Anzahl erreicht!"));

    // The index of 20000 entries is trusted next time, the deletion kept.
    db.WriteIndexFile();
    QCOMPARE(Read(env.wid()).size(), kMaxEntries * kIndexEntrySize);
    {
        Reopened again(db, env.wdb());
        QCOMPARE(again.db.liveCount, kMaxEntries - 1);
        QCOMPARE(again.prompter.messages.size(), 1);
        QCOMPARE(again.prompter.lastText(), Hint(kRecords));
    }

    // The copy and the ASCII save take the whole data file.
    env.settle();
    const QString copy = env.path(QStringLiteral("KOPIE.WDB"));
    env.prompter.chosenFiles << copy;
    Show(db.prompter(), CopyDatabase(db, env.view));
    QCOMPARE(env.prompter.messages.size(), 0);
    QCOMPARE(Read(copy), data);
    QCOMPARE(Read(env.path(QStringLiteral("KOPIE.WID"))), Read(env.wid()));
    {
        Reopened opened(db, copy);
        QCOMPARE(opened.db.liveCount, kMaxEntries - 1);
    }
    Show(db.prompter(), SaveAsciiCopy(db, env.view, AskThrough(db.prompter())));
    QCOMPARE(Read(env.path(QStringLiteral("KUNDEN.DBK"))), AnsiToOem(data));
    QCOMPARE(Read(env.path(QStringLiteral("KUNDEN.IDX"))), Read(env.wid()));

    // Sorting reorders the index only.
    env.view.show(int(AdrSeg::Nachname));
    SortByHelpList(db, env.view, QStringLiteral("Nachname"));
    QCOMPARE(Read(env.wdb()), data);

    // Reorganising: the deleted one goes, the five beyond follow the live
    // addresses, and the first of them joins the index.
    auto liveAddresses = [&db] {
        QByteArray bytes;
        for (int k = 1; k <= db.liveCount; ++k) {
            AddressRecord r;
            if (db.ReadAddress(k, r))
                bytes.append(r.bytes.data(), kRecordSize);
        }
        return bytes;
    };
    env.settle();
    env.view.show(-1);
    QByteArray expected = liveAddresses() + data.right(5 * kRecordSize);
    env.prompter.answers << MsgAnswer::Yes;
    Show(db.prompter(), Reorganise(db, env.view, AskThrough(db.prompter())));
    QCOMPARE(env.prompter.messages.size(), 1); // the question only
    QCOMPARE(Read(env.wdb()), expected);
    QCOMPARE(db.entryCount, kMaxEntries);
    QCOMPARE(db.liveCount, kMaxEntries);
    db.currentPosition = kMaxEntries;
    db.ShowRecord();
    QCOMPARE(db.segmentText(int(AdrSeg::Nachname)), Name(kMaxEntries + 1));
    // Its index names records 1..20000 only and is trusted next time.
    db.WriteIndexFile();
    QList<int> numbers = RecordNumbers(Read(env.wid()));
    QCOMPARE(numbers.size(), kMaxEntries);
    QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), kMaxEntries);
    {
        Reopened again(db, env.wdb());
        QCOMPARE(again.db.liveCount, kMaxEntries);
        QCOMPARE(again.prompter.messages.size(), 1);
        QCOMPARE(again.prompter.lastText(), Hint(kRecords - 1));
    }

    // Deleting six more and reorganising leaves 19998 records, all in the index.
    for (int n = 0; n < 6; ++n) {
        db.currentPosition = 1;
        db.ShowRecord();
        env.prompter.answers << MsgAnswer::Yes;
        Show(db.prompter(), DeleteRecord(db, env.view, AskThrough(db.prompter())));
    }
    expected = liveAddresses() + data.right(4 * kRecordSize);
    env.prompter.answers << MsgAnswer::Yes;
    Show(db.prompter(), Reorganise(db, env.view, AskThrough(db.prompter())));
    QCOMPARE(Read(env.wdb()), expected);
    QCOMPARE(expected.size(), qsizetype(kRecords - 7) * kRecordSize);
    QCOMPARE(db.entryCount, kRecords - 7);
    QCOMPARE(db.recordsBeyondIndex(), 0);

    // Its index names records 1..19998, and it opens as any other database.
    db.WriteIndexFile();
    numbers = RecordNumbers(Read(env.wid()));
    QCOMPARE(numbers.size(), kRecords - 7);
    QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 1);
    QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), kRecords - 7);
    Reopened last(db, env.wdb());
    QCOMPARE(last.db.liveCount, kRecords - 7);
    QVERIFY(last.prompter.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestLargeDatabase)
#include "tst_largedatabase.moc"
