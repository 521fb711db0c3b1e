// The help list: its entry texts, its German case-insensitive order, and the
// full and single refresh on real database files in a temp folder.

#include "Database.h"
#include "GermanCollation.h"
#include "HelpList.h"
#include "Lifecycle.h"
#include "RecordOperations.h"
#include "Reorganisation.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace TestFiles;

namespace {

using OpenDb = TempDatabase;

// "text#position" for every entry in list order.
QStringList Entries(const HelpList& list)
{
    QStringList out;
    for (int row = 0; row < list.size(); ++row)
        out << list.text(row) + QLatin1Char('#') + QString::number(list.position(row));
    return out;
}

AddressRecord PersonInTown(const QString& nachname, const QString& ort)
{
    AddressRecord r = Person(nachname);
    r.setSegment(AdrSeg::Ort, ort);
    return r;
}

// Seven live addresses and two deleted ones. Position k names record 8 − k, so
// a list that took record k for position k would show the wrong texts.
// Position 4 is a record of 450 NUL bytes.
//
//   position  Nachname    Ort
//   1         Zimmermann  Zwickau
//   2         Müller      Öhringen
//   3         Öztürk      Oberhausen
//   4         (NULs)      (NULs)
//   5         müller      München
//   6         Oberle      Ohlsbach
//   7         Müller      Aachen
//   8, 9      deleted: Aaron/Aalen, Abel/Augsburg
bool OpenPeople(OpenDb& f)
{
    AddressRecord nuls;
    nuls.bytes.fill('\0');
    const std::vector<AddressRecord> byPosition = {
        PersonInTown(QStringLiteral("Zimmermann"), QStringLiteral("Zwickau")),
        PersonInTown(QStringLiteral("Müller"), QStringLiteral("Öhringen")),
        PersonInTown(QStringLiteral("Öztürk"), QStringLiteral("Oberhausen")),
        nuls,
        PersonInTown(QStringLiteral("müller"), QStringLiteral("München")),
        PersonInTown(QStringLiteral("Oberle"), QStringLiteral("Ohlsbach")),
        PersonInTown(QStringLiteral("Müller"), QStringLiteral("Aachen")),
    };
    std::vector<AddressRecord> records(byPosition.rbegin(), byPosition.rend());
    records.push_back(PersonInTown(QStringLiteral("Aaron"), QStringLiteral("Aalen")));
    records.push_back(PersonInTown(QStringLiteral("Abel"), QStringLiteral("Augsburg")));
    std::vector<IndexEntry> index;
    for (int k = 1; k <= 7; ++k)
        index.push_back(IndexEntry::Live(8 - k));
    index.push_back({IndexEntry::kDeleted, 8});
    index.push_back({IndexEntry::kDeleted, 9});
    return f.open(Records(records), Index(index));
}

QByteArray Segment(const QByteArray& bytes)
{
    return bytes.leftJustified(kSegmentWidth, ' ', true);
}

// The main window's way with the help list: updated entry by entry where
// the record operations allow it.
class UpdatingView final : public LifecycleView {
public:
    UpdatingView(Database& db, int seg) : db_(db), seg_(seg) { list.RefreshFull(db_, seg_); }
    void setFileLabel(const QString&) override { }
    void setFolderLabel(const QString&) override { }
    void fillHelpList() override { list.RefreshFull(db_, seg_); }
    void emptyHelpList() override { list.clear(); }
    void refreshHelpEntry() override { list.RefreshSingle(db_, seg_, db_.currentPosition); }
    void addToDatabaseList(const QString&) override { }
    void setWaitCursor(bool) override { }
    const HelpList* shownHelpList() const override { return &list; }
    void renumberHelpList() override { list.renumber(); }
    void updateHelpEntries(const std::vector<int>& positions) override
    {
        for (int position : positions)
            list.Update(db_, seg_, position);
    }
    void resyncHelpList(const std::vector<int>& changed) override { list.Resync(db_, seg_, changed); }
    void helpListReorganised(const std::vector<int>& changed) override { list.Reorganised(db_, seg_, changed); }

    HelpList list;

private:
    Database& db_;
    int seg_;
};

// Twenty addresses whose Nachnamen repeat (equal texts, texts equal but for
// case, blanks), in a shuffled index with the last four entries deleted.
bool OpenTies(OpenDb& f)
{
    const QStringList names = {QStringLiteral("Müller"), QStringLiteral("Meyer"),  QStringLiteral("müller"), QString(),
                               QStringLiteral("Öztürk"), QStringLiteral("Müller"), QStringLiteral("Abel")};
    std::vector<AddressRecord> records;
    for (int k = 0; k < 20; ++k)
        records.push_back(PersonInTown(names[k % names.size()], QStringLiteral("Ort %1").arg(k)));
    std::vector<IndexEntry> index;
    for (int k = 1; k <= 20; ++k)
        index.push_back({k > 16 ? IndexEntry::kDeleted : IndexEntry::kLive, std::int16_t((k * 7) % 20 + 1)});
    if (!f.open(Records(records), Index(index)))
        return false;
    f.db->freeSpace = 1e9;
    return true;
}

} // namespace

class TestHelpList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entryText_data();
    void entryText();
    void order_data();
    void order();
    void codePointCollatorIsNotTakenForGerman();
    void blankEntriesHeadTheList();
    void refreshFull_data();
    void refreshFull();
    void refreshFullReadsAcrossBlocks();
    void failedReadsRepeatThePreviousText();
    void refreshSingleMovesEntryToItsSortedPlace();
    void refreshSingleEdges_data();
    void refreshSingleEdges();
    void renumberForTheSort();
    void updatesGiveTheOrderOfARebuild_data();
    void updatesGiveTheOrderOfARebuild();
    void deletesKeepLargeTieGroupsInRebuildOrder();
};

void TestHelpList::entryText_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("30 spaces") << QByteArray(30, ' ') << QStringLiteral("®");
    QTest::newRow("30 NULs") << QByteArray(30, '\0') << QStringLiteral("®");
    QTest::newRow("spaces and NULs") << QByteArray("  \0\0 \0", 6).leftJustified(30, '\0') << QStringLiteral("®");
    QTest::newRow("trailing spaces go") << Segment("M\xFCller") << QStringLiteral("Müller");
    QTest::newRow("leading spaces stay") << Segment("  Anna") << QStringLiteral("  Anna");
    QTest::newRow("trailing NULs go") << QByteArray("Abc").leftJustified(30, '\0') << QStringLiteral("Abc");
    QTest::newRow("30 characters") << QByteArray("Stra\xDF"
                                                 "e der Einheit 12345678901")
                                   << QStringLiteral("Straße der Einheit 12345678901");
}

void TestHelpList::entryText()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QCOMPARE(raw.size(), kSegmentWidth);
    AddressRecord record;
    std::copy(raw.begin(), raw.end(), record.bytes.begin() + SegmentOffset(int(AdrSeg::Ort)));
    QCOMPARE(HelpList::entryText(record, int(AdrSeg::Ort)), text);
}

void TestHelpList::order_data()
{
    QTest::addColumn<int>("collation");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("sorted");

    struct Case {
        const char* name;
        QStringList given;
        QStringList sorted;
    };
    const QList<Case> cases = {
        {"umlaut on its base letter",
         {"Zwickau", "Öhringen", "Ohlsbach", "Oberhausen"},
         {"Oberhausen", "Ohlsbach", "Öhringen", "Zwickau"}},
        {"case ignored", {"Berta", "bernd", "ANTON", "anna"}, {"anna", "ANTON", "bernd", "Berta"}},
        {"texts equal but for case keep their order",
         {"Münster", "müller", "MÜLLER", "Müller", "Maier", "MAIER"},
         {"Maier", "MAIER", "müller", "MÜLLER", "Müller", "Münster"}},
        {"accent decides only between equal letters",
         {"Mylius", "Müller", "Muller", "Mülheim", "Mueller"},
         {"Mueller", "Mülheim", "Muller", "Müller", "Mylius"}},
        {"sharp s as ss", {"Strube", "Strauss", "Straße", "Strasse"}, {"Strasse", "Straße", "Strauss", "Strube"}},
        {"Ä among the A's", {"Bamberg", "Azur", "Ärger", "Aachen"}, {"Aachen", "Ärger", "Azur", "Bamberg"}},
    };
    for (const Case& c : cases) {
        QTest::addRow("locale: %s", c.name) << int(GermanCollation::Collation::Locale) << c.given << c.sorted;
        QTest::addRow("folded: %s", c.name) << int(GermanCollation::Collation::Folded) << c.given << c.sorted;
    }
}

void TestHelpList::order()
{
    QFETCH(int, collation);
    QFETCH(QStringList, given);
    QFETCH(QStringList, sorted);
    const GermanCollation order(static_cast<GermanCollation::Collation>(collation));

    const std::vector<QString> input(given.begin(), given.end());
    QStringList result;
    for (int i : order.sortedOrder(input))
        result << input[size_t(i)];
    QCOMPARE(result, sorted);

    // compare, less and the sort keys agree.
    for (qsizetype i = 0; i + 1 < sorted.size(); ++i) {
        const QString& a = sorted[i];
        const QString& b = sorted[i + 1];
        const int c = order.compare(a, b);
        QVERIFY2(c <= 0, qPrintable(a + QStringLiteral(" after ") + b));
        QCOMPARE(order.less(a, b), c < 0);
        QCOMPARE(order.key(a).compare(order.key(b)) < 0, c < 0);
        QCOMPARE(order.key(a).compare(order.key(b)) == 0, c == 0);
    }
}

void TestHelpList::codePointCollatorIsNotTakenForGerman()
{
    QCollator codePoints{QLocale::c()};
    codePoints.setCaseSensitivity(Qt::CaseInsensitive);
    QVERIFY(!GermanCollation::IsGermanCaseInsensitive(codePoints));
}

void TestHelpList::blankEntriesHeadTheList()
{
    const GermanCollation order;
    if (order.collation() != GermanCollation::Collation::Locale)
        QSKIP("this Qt has no German collation");
    QVERIFY(order.less(HelpList::kBlankText, QStringLiteral("0")));
    QVERIFY(order.less(HelpList::kBlankText, QStringLiteral("Aachen")));
}

void TestHelpList::refreshFull_data()
{
    QTest::addColumn<int>("seg");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("Nachname") << int(AdrSeg::Nachname) << QStringList{"®#4",      "Müller#2", "müller#5",    "Müller#7",
                                                                      "Oberle#6", "Öztürk#3", "Zimmermann#1"};
    QTest::newRow("Ort") << int(AdrSeg::Ort) << QStringList{"®#4",        "Aachen#7",   "München#5", "Oberhausen#3",
                                                            "Ohlsbach#6", "Öhringen#2", "Zwickau#1"};
}

void TestHelpList::refreshFull()
{
    QFETCH(int, seg);
    QFETCH(QStringList, entries);
    OpenDb f;
    QVERIFY(OpenPeople(f));
    Database& db = *f.db;
    QCOMPARE(db.liveCount, 7);
    db.currentPosition = 3;
    db.ShowRecord();
    db.setSegmentText(int(AdrSeg::Nachname), QStringLiteral("Ungespeichert"));
    const AddressRecord shown = db.currentRecord;

    HelpList list;
    list.RefreshFull(db, seg);
    QCOMPARE(Entries(list), entries);
    for (int row = 0; row < list.size(); ++row)
        QCOMPARE(list.rowOfPosition(list.position(row)), row);
    QCOMPARE(list.rowOfPosition(8), -1);

    // The address shown and its unsaved edit are untouched.
    QCOMPARE(db.currentPosition, 3);
    QVERIFY(db.currentRecord == shown);
    QCOMPARE(db.segmentText(int(AdrSeg::Nachname)), QStringLiteral("Ungespeichert"));
    QVERIFY(db.recordChanged);

    // A second refresh starts from an empty list.
    list.RefreshFull(db, seg);
    QCOMPARE(list.size(), 7);
}

void TestHelpList::refreshFullReadsAcrossBlocks()
{
    // More than 1 MiB of records in reversed index order: position k names
    // record n + 1 − k, whose Nachname is its record number.
    const int n = 5000;
    std::vector<AddressRecord> records;
    std::vector<IndexEntry> index;
    for (int r = 1; r <= n; ++r) {
        records.push_back(Person(QStringLiteral("N%1").arg(r, 5, 10, QLatin1Char('0'))));
        index.push_back(IndexEntry::Live(n + 1 - r));
    }
    OpenDb f;
    QVERIFY(f.open(Records(records), Index(index)));

    HelpList list;
    list.RefreshFull(*f.db, int(AdrSeg::Nachname));
    QCOMPARE(list.size(), n);
    for (int row = 0; row < n; ++row) {
        const int record = row + 1;
        QCOMPARE(list.text(row), QStringLiteral("N%1").arg(record, 5, 10, QLatin1Char('0')));
        QCOMPARE(list.position(row), n + 1 - record);
    }
}

void TestHelpList::failedReadsRepeatThePreviousText()
{
    // Four records, the last one cut short (1650 bytes count as 4 records):
    //   position 1 names record 9, beyond the end (a failed read): nothing read
    //   before → "®"
    //   position 2 names record 1 "Berta"
    //   position 3 names record 4, incomplete: read padded with blanks, "Emil"
    //   position 4 names record 2 "Carl"
    // A loaded index never names a record beyond the end; the one in memory
    // stands for a read that fails.
    const QByteArray data = Records({Person(QStringLiteral("Berta")), Person(QStringLiteral("Carl")),
                                     Person(QStringLiteral("Dora")), Person(QStringLiteral("Emil"))})
                                .left(1650);
    OpenDb f;
    QVERIFY(f.open(data, Index({IndexEntry::Live(3), IndexEntry::Live(1), IndexEntry::Live(4), IndexEntry::Live(2)})));
    QCOMPARE(f.db->liveCount, 4);
    f.db->indexTable[1] = IndexEntry::Live(9);

    HelpList list;
    list.RefreshFull(*f.db, int(AdrSeg::Nachname));
    QCOMPARE(Entries(list), (QStringList{"®#1", "Berta#2", "Carl#4", "Emil#3"}));

    // Alone, a failed read has no previous text; the short record reads alone too.
    f.db->indexTable[2] = IndexEntry::Live(9);
    QCOMPARE(list.RefreshSingle(*f.db, int(AdrSeg::Nachname), 2).removedRow, 1);
    QCOMPARE(list.RefreshSingle(*f.db, int(AdrSeg::Nachname), 3).removedRow, 3);
    QCOMPARE(Entries(list), (QStringList{"®#1", "®#2", "Carl#4", "Emil#3"}));
}

void TestHelpList::refreshSingleMovesEntryToItsSortedPlace()
{
    OpenDb f;
    QVERIFY(f.open(Records({Person(QStringLiteral("Anna")), Person(QStringLiteral("Berta")),
                            Person(QStringLiteral("Carl")), Person(QStringLiteral("Dora"))})));
    Database& db = *f.db;
    HelpList list;
    list.RefreshFull(db, int(AdrSeg::Nachname));

    // The user edits position 1 and moves on: the address is saved, then its entry refreshed.
    db.currentPosition = 1;
    db.ShowRecord();
    db.setSegmentText(int(AdrSeg::Nachname), QStringLiteral("Cäsar"));
    db.SaveCurrentRecord();
    const AddressRecord shown = db.currentRecord;

    QStringList mirror;
    for (int row = 0; row < list.size(); ++row)
        mirror << list.text(row);
    const HelpList::Change change = list.RefreshSingle(db, int(AdrSeg::Nachname), 1);
    QCOMPARE(change.removedRow, 0);
    QCOMPARE(change.insertedRow, 2);
    QCOMPARE(Entries(list), (QStringList{"Berta#2", "Carl#3", "Cäsar#1", "Dora#4"}));
    // A model applying the change row by row ends up with the same list.
    mirror.removeAt(change.removedRow);
    mirror.insert(change.insertedRow, QStringLiteral("Cäsar"));
    QCOMPARE(mirror, (QStringList{"Berta", "Carl", "Cäsar", "Dora"}));
    QVERIFY(db.currentRecord == shown);
    QCOMPARE(db.currentPosition, 1);
}

void TestHelpList::refreshSingleEdges_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removedRow");
    QTest::addColumn<int>("insertedRow");
    QTest::addColumn<QStringList>("entries");
    // Before: Berta#1 Berta#2 Carl#3 (two equal texts).
    QTest::newRow("equal text goes after its equals")
        << QStringLiteral("Berta") << 1 << 0 << 1 << QStringList{"Berta#2", "Berta#1", "Carl#3"};
    QTest::newRow("moved to the top") << QStringLiteral("Anton") << 2 << 1 << 0
                                      << QStringList{"Anton#2", "Berta#1", "Carl#3"};
    QTest::newRow("position not listed yet")
        << QString() << 4 << -1 << 3 << QStringList{"Berta#1", "Berta#2", "Carl#3", "Dora#4"};
    QTest::newRow("position 0 lists nothing")
        << QString() << 0 << -1 << -1 << QStringList{"Berta#1", "Berta#2", "Carl#3"};
    QTest::newRow("position above 20000 lists nothing")
        << QString() << kMaxEntries + 1 << -1 << -1 << QStringList{"Berta#1", "Berta#2", "Carl#3"};
}

void TestHelpList::refreshSingleEdges()
{
    QFETCH(QString, newName);
    QFETCH(int, position);
    QFETCH(int, removedRow);
    QFETCH(int, insertedRow);
    QFETCH(QStringList, entries);
    // Position 4 is a live address the list does not show yet (liveCount is raised after the refresh).
    OpenDb f;
    QVERIFY(f.open(Records({Person(QStringLiteral("Berta")), Person(QStringLiteral("Berta")),
                            Person(QStringLiteral("Carl")), Person(QStringLiteral("Dora"))}),
                   Index({IndexEntry::Live(1), IndexEntry::Live(2), IndexEntry::Live(3), {IndexEntry::kDeleted, 4}})));
    Database& db = *f.db;
    HelpList list;
    list.RefreshFull(db, int(AdrSeg::Nachname));
    QCOMPARE(Entries(list), (QStringList{"Berta#1", "Berta#2", "Carl#3"}));
    db.liveCount = 4;
    db.indexTable[4].status = IndexEntry::kLive;
    if (!newName.isEmpty()) {
        db.currentPosition = position;
        db.ShowRecord();
        db.setSegmentText(int(AdrSeg::Nachname), newName);
        db.SaveCurrentRecord();
    }

    const HelpList::Change change = list.RefreshSingle(db, int(AdrSeg::Nachname), position);
    QCOMPARE(change.removedRow, removedRow);
    QCOMPARE(change.insertedRow, insertedRow);
    QCOMPARE(Entries(list), entries);
}

void TestHelpList::renumberForTheSort()
{
    OpenDb f;
    QVERIFY(OpenPeople(f));
    HelpList list;
    list.RefreshFull(*f.db, int(AdrSeg::Ort));
    QCOMPARE(list.positionsInListOrder(), (std::vector<int>{4, 7, 5, 3, 6, 2, 1}));

    list.renumber();
    QCOMPARE(Entries(list),
             (QStringList{"®#1", "Aachen#2", "München#3", "Oberhausen#4", "Ohlsbach#5", "Öhringen#6", "Zwickau#7"}));
    QCOMPARE(list.rowOfPosition(6), 5);

    list.clear();
    QCOMPARE(list.size(), 0);
    QCOMPARE(list.rowOfPosition(1), -1);
}

void TestHelpList::updatesGiveTheOrderOfARebuild_data()
{
    // Steps: "g<n>" shows position n, "m" edits the shown Nachname without
    // saving, "e" edits it and saves it as moving on does (its entry goes
    // after its equals), "i" inserts, "c" copies, "d" deletes, "r" restores,
    // "z" reorganises, "b<n>" has position n name a record beyond the end of
    // the data file (and rebuilds the list). After every i, c, d, r and z
    // the list must equal a full rebuild.
    QTest::addColumn<QString>("steps");
    QTest::newRow("insert among blanks") << "g3 i i";
    QTest::newRow("insert into the deleted room until it is used up") << "i i i i i";
    QTest::newRow("copies of equal texts") << "g5 c c g2 c";
    QTest::newRow("copy of an unsaved edit") << "g4 m c";
    QTest::newRow("insert after an unsaved edit") << "g6 m i";
    QTest::newRow("delete") << "g7 d";
    QTest::newRow("deletes all over") << "g2 d g10 d g1 d g12 d";
    QTest::newRow("delete after an unsaved edit") << "g8 m d";
    QTest::newRow("delete the last live") << "g16 d";
    QTest::newRow("restore") << "g3 d g4 d r";
    QTest::newRow("restore after an unsaved edit") << "g3 d g5 m r";
    QTest::newRow("saved edits out of order, then insert") << "g2 e g9 e g1 e i";
    QTest::newRow("saved edits out of order, then copy") << "g2 e g9 e c";
    QTest::newRow("saved edits out of order, then delete") << "g2 e g9 e g3 d";
    QTest::newRow("mixed") << "g5 c g1 d i g6 m c r g3 e d i";
    QTest::newRow("reorganise") << "g2 d g7 d z";
    QTest::newRow("reorganise after saved edits out of order") << "g2 e g9 e g5 d z i";
    QTest::newRow("reorganise after an unsaved edit") << "g3 d g6 m m z c";
    QTest::newRow("reorganise with a record beyond the data file") << "g2 d b10 z";
}

void TestHelpList::updatesGiveTheOrderOfARebuild()
{
    QFETCH(QString, steps);
    OpenDb f;
    QVERIFY(OpenTies(f));
    Database& db = *f.db;
    db.ShowRecord();
    UpdatingView view(db, int(AdrSeg::Nachname));
    int edits = 0;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        const QChar op = step.front();
        if (op == QLatin1Char('g')) {
            db.currentPosition = step.mid(1).toInt();
            db.ShowRecord();
            continue;
        }
        if (op == QLatin1Char('b')) {
            db.indexTable[size_t(step.mid(1).toInt())].recordNumber = 999;
            view.fillHelpList();
            continue;
        }
        if (op == QLatin1Char('m') || op == QLatin1Char('e')) {
            // Alternately a text equal to others and one of its own.
            db.setSegmentText(int(AdrSeg::Nachname), ++edits % 2 ? QStringLiteral("Müller") : QStringLiteral("Neu"));
            if (op == QLatin1Char('e')) {
                db.SaveCurrentRecord();
                view.refreshHelpEntry();
            }
            continue;
        }
        f.prompter.answers << MsgAnswer::Yes;
        if (op == QLatin1Char('i'))
            Show(db.prompter(), InsertRecord(db, view));
        else if (op == QLatin1Char('c'))
            Show(db.prompter(), CopyRecord(db, view));
        else if (op == QLatin1Char('d'))
            Show(db.prompter(), DeleteRecord(db, view, AskThrough(db.prompter())));
        else if (op == QLatin1Char('r'))
            Show(db.prompter(), RestoreDeleted(db, view, AskThrough(db.prompter())));
        else if (op == QLatin1Char('z'))
            Show(db.prompter(), Reorganise(db, view, AskThrough(db.prompter())));
        HelpList rebuilt;
        rebuilt.RefreshFull(db, int(AdrSeg::Nachname));
        QCOMPARE(Entries(view.list), Entries(rebuilt));
        for (int row = 0; row < rebuilt.size(); ++row)
            QCOMPARE(view.list.rowOfPosition(rebuilt.position(row)), row);
    }
}

// Deleting reorders the index (an unstable sort by status), so whole groups of
// equal texts come out of position order at once; saved edits that RefreshSingle
// put after their equals add groups out of order too. Groups of a hundred and
// more, and after every step the list equals a full rebuild.
void TestHelpList::deletesKeepLargeTieGroupsInRebuildOrder()
{
    const QStringList names = {QStringLiteral("Müller"), QStringLiteral("müller"), QStringLiteral("Meyer"), QString(),
                               QStringLiteral("MEYER"),  QStringLiteral("Öztürk")};
    constexpr int kCount = 600;
    std::vector<AddressRecord> records;
    std::vector<IndexEntry> index;
    for (int k = 0; k < kCount; ++k) {
        records.push_back(PersonInTown(names[(k * k + 3 * k) % names.size()], QStringLiteral("Ort %1").arg(k)));
        index.push_back(IndexEntry::Live(std::int16_t((k * 37) % kCount + 1)));
    }
    OpenDb f;
    QVERIFY(f.open(Records(records), Index(index)));
    Database& db = *f.db;
    db.freeSpace = 1e9;
    db.ShowRecord();
    UpdatingView view(db, int(AdrSeg::Nachname));
    const auto sameAsRebuild = [&] {
        HelpList rebuilt;
        rebuilt.RefreshFull(db, int(AdrSeg::Nachname));
        QCOMPARE(Entries(view.list), Entries(rebuilt));
        for (int row = 0; row < rebuilt.size(); row += 7)
            QCOMPARE(view.list.rowOfPosition(rebuilt.position(row)), row);
    };
    for (int round = 0; round < 12; ++round) {
        // Two saved edits to an equal text, then a deletion in the middle.
        for (int step = 0; step < 2; ++step) {
            db.currentPosition = (round * 131 + step * 17) % db.liveCount + 1;
            db.ShowRecord();
            db.setSegmentText(int(AdrSeg::Nachname), names[size_t(step)]);
            db.SaveCurrentRecord();
            view.refreshHelpEntry();
        }
        db.currentPosition = (round * 53) % db.liveCount + 1;
        db.ShowRecord();
        f.prompter.answers << MsgAnswer::Yes;
        QVERIFY(DeleteRecord(db, view, AskThrough(db.prompter())));
        sameAsRebuild();
        if (QTest::currentTestFailed())
            return;
    }
    f.prompter.answers << MsgAnswer::Yes;
    QVERIFY(RestoreDeleted(db, view, AskThrough(db.prompter())));
    QCOMPARE(view.list.size(), kCount);
    sameAsRebuild();
}

QTEST_GUILESS_MAIN(TestHelpList)
#include "tst_helplist.moc"
