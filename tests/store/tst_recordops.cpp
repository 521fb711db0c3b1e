// Inserting, copying, deleting, restoring and searching addresses, on real
// files in temp folders with scripted questions and a real help list.

#include "Database.h"
#include "FileFaults.h"
#include "FileHelpers.h"
#include "HelpList.h"
#include "Lifecycle.h"
#include "Outcome.h"
#include "RecordOperations.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace TestFiles;

namespace {

// Adds a view of the data file on disk to the fixture. Record numbers start at 1, so record 3
// begins at byte 2 * kRecordSize. The file is read anew on each call, so tests see what was
// written and not what is only held in memory. A number behind the end of the file gives an empty
// array, which no comparison with a full record matches.
struct Env : StoreEnv {
    QByteArray record(int number) const { return Read(wdb()).mid((number - 1) * kRecordSize, kRecordSize); }
};

// The surname carries the record number, so "Name 4" found on screen or in the help list tells
// which record an index entry led to, whatever position it has by then.
std::vector<AddressRecord> Numbered(int count)
{
    std::vector<AddressRecord> records;
    for (int k = 1; k <= count; ++k)
        records.push_back(Person(QStringLiteral("Name %1").arg(k)));
    return records;
}

// Entries 1..count live naming records 1..count, then the deleted ones.
QByteArray IndexWithDeleted(int live, const std::vector<int>& deletedRecords)
{
    // The deleted numbers should go on where the live ones stop, as in live 6 with {7, 8}, so that
    // the index names each record exactly once; the permutation checks in the delete tests rest on
    // that. The cast is needed because braces refuse a narrowing from int, and the highest number
    // used here, 20000, fits 16 bits.
    std::vector<IndexEntry> entries;
    for (int k = 1; k <= live; ++k)
        entries.push_back(IndexEntry::Live(k));
    for (int r : deletedRecords)
        entries.push_back({IndexEntry::kDeleted, std::int16_t(r)});
    return Index(entries);
}

// Takes the full record length explicitly, so that the comparison covers the padding too and
// doesn't depend on a terminator.
QByteArray Bytes(const AddressRecord& r)
{
    return QByteArray(r.bytes.data(), kRecordSize);
}

// The status text that must appear while the help list is brought up to date; tests look for it
// among the recorded texts and then expect an empty last one.
const QString kUpdating = QStringLiteral("Aktualisieren der Hilfsliste...");

} // namespace

// Qt Test runs the private slots as tests and calls a slot once for each row its _data partner
// adds. Each call builds its own Env, so no test depends on files or state left by another. A
// failing QCOMPARE or QVERIFY returns from the slot at once, so later checks may rely on earlier
// ones, such as a size checked before indexing.
class TestRecordOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deleteSortsDeletedBehind_data();
    void deleteSortsDeletedBehind();
    void deleteOnlyAddressLeavesItBlank_data();
    void deleteOnlyAddressLeavesItBlank();
    void declinedQuestionsChangeNothing_data();
    void declinedQuestionsChangeNothing();
    void insertReusesDeletedRecord();
    void editedAndNewAddressShareOneFlush_data();
    void editedAndNewAddressShareOneFlush();
    void copyAppendsWhatTheBoxesShow();
    void roomCheck_data();
    void roomCheck();
    void restoreBringsDeletedBackAtTheEnd();
    void statusSortOfManyEntries();
    void search_data();
    void search();
    void searchCancelledOrAfterEdit();
};

// ---------------------------------------------------------------------------
// Deleting and restoring

void TestRecordOperations::deleteSortsDeletedBehind_data()
{
    QTest::addColumn<int>("live");
    QTest::addColumn<std::vector<int>>("deleted"); // records already marked deleted
    QTest::addColumn<int>("position");
    QTest::addColumn<std::vector<int>>("expected"); // empty: only the invariants are checked

    // The one row that pins the exact order. Deleting position 2 of 1, 2, 3, 4, 5 gives 3, 4, 1,
    // 5, 2: the deleted record is last, but the live ones don't keep their old order, so the sort
    // isn't stable. Replacing it with a stable sort would break this row, while the others would
    // still pass.
    QTest::newRow("five live, position 2") << 5 << std::vector<int>{} << 2 << std::vector<int>{3, 4, 1, 5, 2};
    QTest::newRow("first of three") << 3 << std::vector<int>{} << 1 << std::vector<int>{};
    QTest::newRow("last of four") << 4 << std::vector<int>{} << 4 << std::vector<int>{};
    QTest::newRow("two deleted already") << 6 << std::vector<int>{7, 8} << 3 << std::vector<int>{};
    QTest::newRow("one of 200") << 200 << std::vector<int>{} << 77 << std::vector<int>{};
}

void TestRecordOperations::deleteSortsDeletedBehind()
{
    QFETCH(int, live);
    QFETCH(std::vector<int>, deleted);
    QFETCH(int, position);
    QFETCH(std::vector<int>, expected);

    Env env;
    env.start(Numbered(live + int(deleted.size())), IndexWithDeleted(live, deleted));
    env.view.show(int(AdrSeg::Nachname));
    // Setting currentPosition alone doesn't load anything into the boxes; ShowRecord has to follow
    // for the shown address to match the position.
    env.db.currentPosition = position;
    env.db.ShowRecord();
    const QByteArray data = Read(env.wdb());
    // Noted before the command, since the sort moves the entries and the position names another
    // record afterwards. The index table is used from 1, like the positions.
    const int victim = env.db.indexTable[size_t(position)].recordNumber;
    // The answer must be queued before the command runs, because the question is asked from inside
    // DeleteRecord.
    env.prompter.answers << MsgAnswer::Yes;

    Show(env.db.prompter(), DeleteRecord(env.db, env.view, AskThrough(env.db.prompter())));

    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.messages[0].text, QStringLiteral("Möchten Sie den aktuellen\r\nDatensatz wirklich löschen?"));
    QCOMPARE(env.prompter.messages[0].title, QStringLiteral("Meldung"));
    QCOMPARE(env.prompter.messages[0].icon, MsgIcon::Question);

    const int entries = live + int(deleted.size());
    // Deleting only marks an entry: the total stays and the live count drops by one. With 6 live
    // and 2 deleted, that leaves 8 entries, 5 live ones at positions 1 to 5 and deleted ones at 6
    // to 8.
    QCOMPARE(env.db.entryCount, entries);
    QCOMPARE(env.db.liveCount, live - 1);
    const std::vector<int> order = env.order();
    if (!expected.empty())
        QCOMPARE(order, expected);
    // Live entries first, then every deleted one, the deleted address among them.
    for (int k = 1; k <= entries; ++k)
        QCOMPARE(env.db.indexTable[size_t(k)].isDeleted(), k > live - 1);
    // order counts from 0, so offset live - 1 is position live, the first deleted one after the
    // command.
    QVERIFY(std::find(order.begin() + live - 1, order.end(), victim) != order.end());
    // Sorted, the record numbers must read 1, 2, 3 and so on without a gap. That shows the sort
    // neither lost nor doubled an entry, which the live and deleted flags alone would not reveal.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 1; k <= entries; ++k)
        QCOMPARE(sorted[size_t(k - 1)], k);

    // Position 1 is shown; the data file keeps every record.
    QCOMPARE(env.db.currentPosition, 1);
    QCOMPARE(Bytes(env.db.currentRecord), env.record(order[0]));
    QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Name %1").arg(order[0]));
    QCOMPARE(Read(env.wdb()), data);
    QVERIFY(env.db.indexChanged);
    QVERIFY(!env.db.recordChanged);

    QCOMPARE(env.displays.liveCount, live - 1);
    QCOMPARE(env.displays.scrollMaximum, live - 1);
    // The text must have been shown at some point and the line cleared at the end; what comes
    // between is left open.
    QVERIFY(env.displays.status.contains(kUpdating));
    QCOMPARE(env.displays.status.last(), QString());
    // The help list lists the live addresses under their new positions.
    QCOMPARE(env.view.list.size(), live - 1);
    // Rows of the help list needn't follow the positions, so each row is asked for its position,
    // and order leads from there to the record whose name it must show. Position p is order[p -
    // 1].
    for (int row = 0; row < env.view.list.size(); ++row) {
        const int p = env.view.list.position(row);
        QCOMPARE(env.view.list.text(row), QStringLiteral("Name %1").arg(order[size_t(p - 1)]));
    }
}

void TestRecordOperations::deleteOnlyAddressLeavesItBlank_data()
{
    QTest::addColumn<std::vector<int>>("deleted");
    // Both rows leave a single live address. Deleting it can't shorten the live part to zero: the
    // count stays 1 and the record is blanked instead.
    QTest::newRow("no deleted entries") << std::vector<int>{};
    QTest::newRow("two deleted behind it") << std::vector<int>{2, 3};
}

void TestRecordOperations::deleteOnlyAddressLeavesItBlank()
{
    QFETCH(std::vector<int>, deleted);
    Env env;
    env.start(Numbered(1 + int(deleted.size())), deleted.empty() ? QByteArray() : IndexWithDeleted(1, deleted));
    env.prompter.answers << MsgAnswer::Yes;

    Show(env.db.prompter(), DeleteRecord(env.db, env.view, AskThrough(env.db.prompter())));

    // Unlike in deleteSortsDeletedBehind, the live count doesn't drop, and entry 1 goes on naming
    // record 1. Deleted entries behind it are neither reused nor moved forward.
    QCOMPARE(env.db.liveCount, 1);
    QCOMPARE(env.db.entryCount, 1 + int(deleted.size()));
    QCOMPARE(env.displays.liveCount, 1);
    QVERIFY(!env.db.indexTable[1].isDeleted());
    QCOMPARE(env.db.indexTable[1].recordNumber, std::int16_t(1));
    for (int k = 2; k <= env.db.entryCount; ++k)
        QVERIFY(env.db.indexTable[size_t(k)].isDeleted());
    // The address is gone: its record holds a blank one, shown at position 1.
    QCOMPARE(env.record(1), QByteArray(kRecordSize, ' '));
    QCOMPARE(env.db.currentPosition, 1);
    for (int i = 0; i < kSegmentCount; ++i)
        QCOMPARE(env.db.segmentText(i), QString());
    QVERIFY(!env.db.recordChanged);
    QVERIFY(env.db.indexChanged);
    // "Datensätze &retten" stays disabled unless other deleted entries exist.
    QCOMPARE(env.db.entryCount == env.db.liveCount, deleted.empty());
    QCOMPARE(Read(env.wdb()).size(), (1 + int(deleted.size())) * kRecordSize);
}

void TestRecordOperations::declinedQuestionsChangeNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("question");
    QTest::newRow("delete") << "delete"
                            << "Möchten Sie den aktuellen\r\nDatensatz wirklich löschen?";
    QTest::newRow("restore") << "restore"
                             << "Möchten Sie die als gelöscht markier-\r\nten Datensätze wiederherstellen?";
}

void TestRecordOperations::declinedQuestionsChangeNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, question);
    Env env;
    // Record 4 is already deleted, so that the restore row has something to ask about; the delete
    // row uses the same setup.
    env.start(Numbered(4), IndexWithDeleted(3, {4}));
    env.db.currentPosition = 2;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Köln")); // unsaved, stays unsaved
    const QByteArray data = Read(env.wdb());
    const std::vector<int> order = env.order();
    env.prompter.answers << MsgAnswer::No;

    // Both commands get their answer through the same scripted prompter, and the outcome they
    // return is shown through it as well, so a stray message would turn up in the messages checked
    // below.
    if (command == QLatin1String("delete"))
        Show(env.db.prompter(), DeleteRecord(env.db, env.view, AskThrough(env.db.prompter())));
    else
        Show(env.db.prompter(), RestoreDeleted(env.db, env.view, AskThrough(env.db.prompter())));

    QCOMPARE(env.prompter.lastText(), question);
    QCOMPARE(env.prompter.messages.last().buttons, MsgButtons::YesNo);
    QCOMPARE(env.order(), order);
    QCOMPARE(env.db.liveCount, 3);
    QCOMPARE(env.db.currentPosition, 2);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Ort)), QStringLiteral("Köln"));
    // The edit must survive a No in both places: still in the box and still marked as unsaved,
    // with the file unchanged. A command that saved before asking would fail here.
    QVERIFY(env.db.recordChanged);
    QVERIFY(!env.db.indexChanged);
    QCOMPARE(Read(env.wdb()), data);
    QCOMPARE(env.view.calls, QStringList{});
}

void TestRecordOperations::restoreBringsDeletedBackAtTheEnd()
{
    Env env;
    env.start(Numbered(5));
    env.db.freeSpace = 0; // the room check does not concern restoring
    // Each delete re-sorts the index, so position 4 in the second round is counted in the new
    // order. Four live entries are left by then, which makes it the last live one. Five entries
    // end up as three live and two deleted.
    for (int position : {2, 4}) {
        env.db.currentPosition = position;
        env.db.ShowRecord();
        env.prompter.answers << MsgAnswer::Yes;
        Show(env.db.prompter(), DeleteRecord(env.db, env.view, AskThrough(env.db.prompter())));
    }
    QCOMPARE(env.db.liveCount, 3);
    // The order after two sorts is read rather than spelled out, because the test is about
    // restoring and not about the sort.
    const std::vector<int> before = env.order();
    env.view.show(int(AdrSeg::Nachname));
    env.db.currentPosition = 3;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Telefon), QStringLiteral("0221 4711"));
    // Kept as a record number because restoring jumps to position 1, and the edited address has to
    // be found in the file afterwards.
    const int edited = env.db.indexTable[3].recordNumber;
    // Drops the traces of the two deletes. Without this, and without resetting indexChanged, the
    // checks below could pass on what the deletes left behind.
    env.prompter.clear();
    env.displays = RecordingDisplays();
    env.db.indexChanged = false;
    env.prompter.answers << MsgAnswer::Yes;

    Show(env.db.prompter(), RestoreDeleted(env.db, env.view, AskThrough(env.db.prompter())));

    QCOMPARE(env.prompter.lastText(),
             QStringLiteral("Möchten Sie die als gelöscht markier-\r\nten Datensätze wiederherstellen?"));
    QCOMPARE(env.prompter.messages.last().title, QStringLiteral("Meldung"));
    // Same order; the two restored addresses are the last two positions.
    QCOMPARE(env.order(), before);
    QCOMPARE(env.db.liveCount, 5);
    QCOMPARE(env.db.entryCount, 5);
    for (int k = 1; k <= 5; ++k)
        QVERIFY(!env.db.indexTable[size_t(k)].isDeleted());
    QCOMPARE(env.displays.liveCount, 5);
    QCOMPARE(env.displays.scrollMaximum, 5);
    QCOMPARE(env.db.currentPosition, 1);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Name %1").arg(before[0]));
    QVERIFY(env.db.indexChanged);
    // The edit was pending when the command started. Finding it on disk shows that it was saved
    // before position 1 replaced it in the boxes.
    QVERIFY(env.record(edited).contains("0221 4711"));
    QCOMPARE(env.view.list.size(), 5);
}

// ---------------------------------------------------------------------------
// Inserting and copying

void TestRecordOperations::editedAndNewAddressShareOneFlush_data()
{
    // failingSync: which flush of the data file fails (0 none); the edited
    // address is saved before the new one, and one flush carries both.
    QTest::addColumn<bool>("copy");
    // The number counts flushes from the injection on. A fault set for flush 2 must never strike,
    // since only one takes place: that is how the rows with 2 and no message prove the sharing.
    // With 1, the single flush fails and gives exactly one message.
    QTest::addColumn<int>("failingSync");
    QTest::addColumn<int>("messages");
    QTest::newRow("insert") << false << 0 << 0;
    QTest::newRow("insert, no second flush to fail") << false << 2 << 0;
    QTest::newRow("insert, the flush fails") << false << 1 << 1;
    QTest::newRow("copy") << true << 0 << 0;
    QTest::newRow("copy, no second flush to fail") << true << 2 << 0;
    QTest::newRow("copy, the flush fails") << true << 1 << 1;
}

void TestRecordOperations::editedAndNewAddressShareOneFlush()
{
    QFETCH(bool, copy);
    QFETCH(int, failingSync);
    QFETCH(int, messages);
    Env env;
    env.start(Numbered(3));
    env.view.show(int(AdrSeg::Nachname));
    env.db.currentPosition = 2;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Köln"));
    env.settle();

    // Injected only now, so that flushes during the setup aren't counted, and cleared straight
    // after the command, so that a fault that didn't strike can't hit a later flush.
    if (failingSync > 0)
        FileFaults::Inject(FileFaults::Op::Sync, failingSync, EIO);
    Show(env.db.prompter(), copy ? CopyRecord(env.db, env.view) : InsertRecord(env.db, env.view));
    FileFaults::Clear();

    QCOMPARE(env.prompter.messages.size(), messages);
    if (messages > 0)
        QCOMPARE(env.prompter.lastText(),
                 QStringLiteral("Einträge können nicht gespeichert werden!\r\n") + SystemErrorText(EIO));
    // A failed flush leaves the new address changed, to be saved again.
    QCOMPARE(env.db.recordChanged, messages > 0);
    // The new address stays in place even when the flush fails: three addresses become four and
    // the new one is shown. The fault hits the flush and not the writes, so both records can be
    // read back from the file in those rows too.
    QCOMPARE(env.db.currentPosition, 4);
    // The file holds one byte per character, with ö as F6, so the search uses that byte and not
    // UTF-8. Record 4 contains the town only after a copy; an inserted address is blank.
    QVERIFY(env.record(2).contains("K\xF6ln"));
    QCOMPARE(env.record(4).contains("K\xF6ln"), copy);
    // The saving shows from the first write until the flush: the status line
    // never clears in between.
    const QString saving = QStringLiteral("Einträge werden gespeichert...");
    // Checked first because the next lines index up to 2. The two saving texts belong to the
    // edited and the new address, and the empty one comes after the shared flush.
    QVERIFY(env.displays.status.size() >= 3);
    QCOMPARE(env.displays.status[0], saving);
    QCOMPARE(env.displays.status[1], saving);
    QCOMPARE(env.displays.status[2], QString());
}

void TestRecordOperations::insertReusesDeletedRecord()
{
    // Positions 6 and 7 of 7 deleted, naming records 2 and 5.
    Env env;
    env.start(Numbered(7), Index({IndexEntry::Live(1),
                                  IndexEntry::Live(3),
                                  IndexEntry::Live(4),
                                  IndexEntry::Live(6),
                                  IndexEntry::Live(7),
                                  {IndexEntry::kDeleted, 2},
                                  {IndexEntry::kDeleted, 5}}));
    env.view.show(int(AdrSeg::Nachname));
    // Far below the 453 bytes that roomCheck finds necessary for a new record, so the insert can
    // succeed only by reusing an entry.
    env.db.freeSpace = 100; // a deleted entry is reused: no room needed
    env.db.currentPosition = 2;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Köln")); // saved first
    // Empties the log so that the call sequence checked below begins with the command.
    env.view.calls.clear();

    Show(env.db.prompter(), InsertRecord(env.db, env.view));

    QCOMPARE(env.prompter.messages.size(), 0);
    QCOMPARE(env.db.entryCount, 7);
    QCOMPARE(env.db.liveCount, 6);
    QCOMPARE(env.db.currentPosition, 6);
    // The first deleted entry, right behind the live ones, is taken: position 6 turns live and
    // keeps record 2, while position 7 stays deleted. No entry is moved, and the file keeps its
    // seven records.
    QVERIFY(env.db.indexTable[6] == IndexEntry::Live(2));
    // The extra parentheses keep the comma inside the braces from being read as a second macro
    // argument.
    QVERIFY((env.db.indexTable[7] == IndexEntry{IndexEntry::kDeleted, 5}));
    QCOMPARE(Read(env.wdb()).size(), 7 * kRecordSize);
    // The old contents of the reused record are overwritten on disk, so nothing of the deleted
    // address shows up in the new one.
    QCOMPARE(env.record(2), QByteArray(kRecordSize, ' '));
    // Position 2 names record 3 in this index, so the edit belongs there and not in record 2,
    // which the insert blanks.
    QVERIFY(env.record(3).contains("K\xF6ln"));
    QCOMPARE(env.db.freeSpace, 100.0);
    for (int i = 0; i < kSegmentCount; ++i)
        QCOMPARE(env.db.segmentText(i), QString());
    QVERIFY(!env.db.recordChanged);
    QVERIFY(env.db.indexChanged);
    // The "entry" call comes from saving the edited address and has to precede the refill of the
    // list. The wait state encloses the whole sequence and is ended last.
    QCOMPARE(env.view.calls, (QStringList{"wait", "entry", "fill", "focus", "normal"}));
    QVERIFY(env.displays.status.contains(kUpdating));
    QCOMPARE(env.displays.status.last(), QString());
    QCOMPARE(env.displays.liveCount, 6);
    QCOMPARE(env.view.list.size(), 6);
    QCOMPARE(env.view.list.text(env.view.list.rowOfPosition(6)), HelpList::kBlankText);
}

void TestRecordOperations::copyAppendsWhatTheBoxesShow()
{
    Env env;
    env.start(Numbered(5));
    env.view.show(int(AdrSeg::Ort));
    // The smallest amount that still lets an address be added; the copy uses 450 of it and leaves
    // 3.
    env.db.freeSpace = 453;
    env.db.currentPosition = 2;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Köln"));

    Show(env.db.prompter(), CopyRecord(env.db, env.view));

    QCOMPARE(env.prompter.messages.size(), 0);
    QCOMPARE(env.db.entryCount, 6);
    QCOMPARE(env.db.liveCount, 6);
    QCOMPARE(env.db.currentPosition, 6);
    QVERIFY(env.db.indexTable[6] == IndexEntry::Live(6));
    QCOMPARE(Read(env.wdb()).size(), 6 * kRecordSize);
    QVERIFY(env.record(2).contains("K\xF6ln"));
    // The edit is in both records: the original is saved with it first, and the copy takes what
    // the boxes show, not what the file held before.
    QCOMPARE(env.record(6), env.record(2));
    QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Name 2"));
    QCOMPARE(env.db.freeSpace, 3.0);
    QVERIFY(env.db.indexChanged);
    // Unlike for an insert, no "entry" call is expected here, although the edited address is saved
    // as well.
    QCOMPARE(env.view.calls, (QStringList{"wait", "fill", "focus", "normal"}));
    QCOMPARE(env.view.list.size(), 6);
}

void TestRecordOperations::roomCheck_data()
{
    QTest::addColumn<int>("live");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<double>("freeSpace");
    QTest::addColumn<QString>("message"); // empty: the address is added

    const QString noRoom = QStringLiteral("Der Speicherplatz ist nicht ausreichend!");
    const QString full = QStringLiteral("Maximale Datensatz-Anzahl erreicht!");
    // These two rows fix the limit: 452 bytes are refused, 453 are enough.
    QTest::newRow("452 bytes, nothing to reuse") << 5 << 0 << 452.0 << noRoom;
    QTest::newRow("453 bytes") << 5 << 0 << 453.0 << QString();
    // The limit counts all entries, so 19990 live and 10 deleted ones are refused although a
    // deleted one could be reused. Reuse, as in insertReusesDeletedRecord, applies only below the
    // limit.
    QTest::newRow("20000 entries, some deleted") << 19990 << 10 << 1e9 << full;
    // Both conditions fail here, and the message about room wins, so room is checked before the
    // limit.
    QTest::newRow("20000 live and no room") << 20000 << 0 << 0.0 << noRoom;
    // The last address that fits: 19999 entries become 20000.
    QTest::newRow("19999 entries") << 19999 << 0 << 1e9 << QString();
}

void TestRecordOperations::roomCheck()
{
    QFETCH(int, live);
    QFETCH(int, deleted);
    QFETCH(double, freeSpace);
    QFETCH(QString, message);

    std::vector<int> deletedRecords;
    for (int k = 1; k <= deleted; ++k)
        deletedRecords.push_back(live + k);
    Env env;
    env.start(Numbered(live + deleted), IndexWithDeleted(live, deletedRecords));
    env.db.freeSpace = freeSpace;
    const qint64 size = QFileInfo(env.wdb()).size();

    // A refused insert changes nothing, so the copy can run on the same database and must be
    // refused in the same way. Rows that succeed test the insert only.
    for (const bool copy : {false, true}) {
        env.prompter.clear();
        env.view.calls.clear();
        const int entries = env.db.entryCount;
        if (copy)
            Show(env.db.prompter(), CopyRecord(env.db, env.view));
        else
            Show(env.db.prompter(), InsertRecord(env.db, env.view));
        if (message.isEmpty()) {
            QCOMPARE(env.prompter.messages.size(), 0);
            QCOMPARE(env.db.entryCount, entries + 1);
            break; // the second command would meet a different database
        }
        QCOMPARE(env.prompter.messages.size(), 1);
        QCOMPARE(env.prompter.lastText(), message);
        QCOMPARE(env.prompter.messages[0].icon, MsgIcon::Critical);
        QCOMPARE(env.db.entryCount, live + deleted);
        QCOMPARE(env.db.liveCount, live);
        // A new QFileInfo is made for each check because an existing one may keep the size it read
        // first.
        QCOMPARE(QFileInfo(env.wdb()).size(), size);
        QVERIFY(!env.db.indexChanged);
        QCOMPARE(env.view.calls, QStringList{});
    }
}

void TestRecordOperations::statusSortOfManyEntries()
{
    // Deleting from a full database and from a long run of deleted entries:
    // the sort keeps every entry and ends with the deleted ones behind.
    Env env;
    std::vector<int> deleted;
    for (int k = 19001; k <= kMaxEntries; ++k)
        deleted.push_back(k);
    env.start(Numbered(kMaxEntries), IndexWithDeleted(19000, deleted));
    // The positions are the first, a middle and the last live one: after two deletes 18998 of the
    // 19000 live entries are left, so 18998 is the last. Three deletes leave 18997.
    for (int position : {1, 9500, 18998}) {
        env.db.currentPosition = position;
        env.prompter.answers << MsgAnswer::Yes;
        Show(env.db.prompter(), DeleteRecord(env.db, env.view, AskThrough(env.db.prompter())));
    }
    QCOMPARE(env.db.liveCount, 18997);
    // One mark per record number, with slot 0 unused. Since there are as many entries as numbers,
    // all marks being set means that no record is missing and none is named twice.
    std::vector<char> seen(kMaxEntries + 1, 0);
    for (int k = 1; k <= kMaxEntries; ++k) {
        QCOMPARE(env.db.indexTable[size_t(k)].isDeleted(), k > 18997);
        seen[size_t(env.db.indexTable[size_t(k)].recordNumber)] = 1;
    }
    QCOMPARE(std::count(seen.begin() + 1, seen.end(), 1), kMaxEntries);
}

// ---------------------------------------------------------------------------
// Searching

namespace {

// Ten addresses at positions 1..10 naming records 1..10.
std::vector<AddressRecord> SearchFixture()
{
    // The vector counts from 0, so records[1] is the address at position 2 and records[4] the one
    // at position 5. The rows in search_data use positions.
    std::vector<AddressRecord> records = Numbered(10);
    records[1] = Person(QStringLiteral("Müller"), QStringLiteral("Anna"));
    records[4].setSegment(AdrSeg::Firma1, QStringLiteral("Bäckerei"));
    // Fills its segment to the last character, so no padding stands between it and the text of
    // Firma 3; two rows of search_data depend on that.
    records[4].setSegment(AdrSeg::Firma2, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"));
    records[4].setSegment(AdrSeg::Firma3, QStringLiteral("Filiale"));
    records[5].setSegment(AdrSeg::Ort, QStringLiteral("Müllheim"));
    records[7] = AddressRecord(); // all blank
    records[8].setSegment(AdrSeg::Notiz, QStringLiteral("NNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"));
    return records;
}

} // namespace

void TestRecordOperations::search_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("found"); // 0: not found
    QTest::addColumn<int>("firstSearched");

    // Pads "Anna" to 30 characters. The blank in front of "Müller" in the row below is one more, a
    // separator between the two segments; between Firma 1 and Firma 2 there is none, so 8 + 22
    // characters lead straight to "ABC".
    const QString pad = QString(26, QLatin1Char(' '));
    QTest::newRow("müller finds Müller") << 1 << "müller" << 2 << 2;
    QTest::newRow("upper-case umlaut") << 1 << "BÄCKEREI" << 5 << 2;
    // The search starts behind the current address and doesn't wrap, so the match at position 2 is
    // missed from 3. From the last two positions it starts at 1 instead, as the next two rows
    // show.
    QTest::newRow("from 3 of 10 only 4 to 10") << 3 << "Müller" << 0 << 4;
    QTest::newRow("from the second-to-last from 1") << 9 << "Müller" << 2 << 1;
    QTest::newRow("from the last from 1") << 10 << "Müller" << 2 << 1;
    QTest::newRow("not the current one") << 2 << "müll" << 6 << 3;
    // Position 8 is all blank and is passed over, so the empty query stops at 9, the next address
    // that has any text.
    QTest::newRow("empty query skips a blank address") << 7 << "" << 9 << 8;
    QTest::newRow("across segments with the padding") << 1 << "Anna" + pad + " Müller" << 2 << 2;
    QTest::newRow("across segments without it") << 1 << "Anna Müller" << 0 << 2;
    QTest::newRow("Firma 1 runs into Firma 2") << 1 << "Bäckerei" + pad.left(22) + "ABC" << 5 << 2;
    QTest::newRow("Firma 2 runs into Firma 3") << 1 << "1234Filiale" << 5 << 2;
    QTest::newRow("no blank after Firma 2") << 1 << "1234 Filiale" << 0 << 2;
    QTest::newRow("no blank after Notiz") << 1 << "NNNN " << 0 << 2;
}

void TestRecordOperations::search()
{
    QFETCH(int, from);
    QFETCH(QString, query);
    QFETCH(int, found);
    QFETCH(int, firstSearched);

    Env env;
    env.start(SearchFixture());
    env.db.currentPosition = from;
    env.db.ShowRecord();
    const AddressRecord shown = env.db.currentRecord;
    // Fresh displays, so that the status list holds only what the search writes, and the position
    // still reads -1 if the search never sets it.
    env.displays = RecordingDisplays();
    int asked = 0;

    Show(env.db.prompter(), SearchRecord(env.db, env.view, [&] {
             ++asked;
             return std::optional<QString>(query);
         }));

    QCOMPARE(asked, 1);
    // A search without a match runs on to position 10. From 1 with a match at 5, the expected
    // texts are "Datensatz 2" to "Datensatz 5", followed by the empty one that clears the line.
    const int last = found ? found : 10;
    QStringList expectedStatus;
    for (int p = firstSearched; p <= last; ++p)
        expectedStatus << QStringLiteral("Datensatz %1").arg(p);
    expectedStatus << QString();
    QCOMPARE(env.displays.status, expectedStatus);
    if (found) {
        QCOMPARE(env.prompter.messages.size(), 0);
        QCOMPARE(env.db.currentPosition, found);
        QCOMPARE(env.displays.position, found);
        QCOMPARE(Bytes(env.db.currentRecord), Bytes(SearchFixture()[size_t(found - 1)]));
        QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)),
                 SearchFixture()[size_t(found - 1)].segment(AdrSeg::Nachname));
    } else {
        QCOMPARE(env.prompter.messages.size(), 1);
        QCOMPARE(env.prompter.lastText(), QStringLiteral("»") + query + QStringLiteral("« nicht gefunden!"));
        QCOMPARE(env.prompter.messages[0].icon, MsgIcon::Information);
        // A failed search must leave the user where they were: same position, same record and same
        // boxes, with the position display not even touched.
        QCOMPARE(env.db.currentPosition, from);
        QCOMPARE(env.displays.position, -1);
        QVERIFY(env.db.currentRecord == shown);
        QCOMPARE(env.db.segmentText(int(AdrSeg::Nachname)), shown.segment(AdrSeg::Nachname));
    }
    QVERIFY(!env.db.recordChanged);
    QVERIFY(!env.db.indexChanged);
    QCOMPARE(env.view.calls, QStringList{});
}

void TestRecordOperations::searchCancelledOrAfterEdit()
{
    Env env;
    env.start(SearchFixture());
    env.view.show(int(AdrSeg::Ort));
    env.db.currentPosition = 3;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Ort), QStringLiteral("Zülpich"));
    const QByteArray data = Read(env.wdb());

    // Cancelled: nothing happens, the edit stays unsaved.
    Show(env.db.prompter(), SearchRecord(env.db, env.view, [] { return std::optional<QString>(); }));
    QCOMPARE(Read(env.wdb()), data);
    QVERIFY(env.db.recordChanged);
    QCOMPARE(env.db.currentPosition, 3);
    QVERIFY(env.prompter.messages.isEmpty());
    QVERIFY(env.displays.status.isEmpty());

    // Searching saves the edit and refreshes its help list entry first; the
    // search starts after it, so the edit itself is not found.
    Show(env.db.prompter(),
         SearchRecord(env.db, env.view, [] { return std::optional<QString>(QStringLiteral("zülpich")); }));
    // ü is the single byte FC in the file. The edit was made at position 3, which names record 3
    // in this fixture.
    QVERIFY(env.record(3).contains("Z\xFClpich"));
    QVERIFY(!env.db.recordChanged);
    // Only the one list row is refreshed, and it shows the town because the list was opened for
    // that segment.
    QCOMPARE(env.view.calls, QStringList{"entry"});
    QCOMPARE(env.view.list.text(env.view.list.rowOfPosition(3)), QStringLiteral("Zülpich"));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("»zülpich« nicht gefunden!"));
    QCOMPARE(env.db.currentPosition, 3);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Ort)), QStringLiteral("Zülpich"));
}

// Builds a main function without a GUI application. The .moc file has to be included because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecordOperations)
#include "tst_recordops.moc"
