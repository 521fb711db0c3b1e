// The layout rules of the printed outputs on a recording surface with fixed
// metrics (a 10 pt line is 200 twips high, a 10 pt character 100 wide), over
// real databases in temp folders.

#include "AddressList.h"
#include "PrintGeometry.h"
#include "RecordPrint.h"
#include "RecordingSurface.h"
#include "StoreFixture.h"

#include <QTest>

using namespace TestFiles;

Q_DECLARE_METATYPE(PrimeUse)

namespace {

const QString kCaption = QStringLiteral("Vennacor");
const QString kDate = QStringLiteral("01.03.2024");

// count people "Name01".., each with a firm, street, town and note.
std::vector<AddressRecord> People(int count)
{
    std::vector<AddressRecord> out;
    for (int k = 1; k <= count; ++k) {
        const QString n = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
        out.push_back(Record(Segments({{AdrSeg::Nachname, QStringLiteral("Name") + n},
                                       {AdrSeg::Firma1, QStringLiteral("Firma") + n},
                                       {AdrSeg::Strasse, QStringLiteral("Weg ") + n},
                                       {AdrSeg::Plz, QStringLiteral("100") + n},
                                       {AdrSeg::Ort, QStringLiteral("Ort") + n},
                                       {AdrSeg::Notiz, QStringLiteral("Kunde") + n}})));
    }
    return out;
}

// The page a list entry's position was printed on (0 when not printed).
int PageOfPosition(const RecordingSurface& s, int position)
{
    const RecordingSurface::Text* t = s.find(QLatin1Char(' ') + QString::number(position));
    return t ? t->page : 0;
}

} // namespace

class TestPrintLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        PrintOffsetX = 0;
        PrintOffsetY = 0;
    }

    void measurePrintOffsets_data();
    void measurePrintOffsets();
    void primePrinterPage_data();
    void primePrinterPage();
    void recordText_data();
    void recordText();
    void recordPrintPage();
    void emptyRecordPrintsNothing();
    void listBlocks_data();
    void listBlocks();
    void listPageLayout();
    void listEntryThatDoesNotFitMovesWhole_data();
    void listEntryThatDoesNotFitMovesWhole();
    void emptyDatabasePrintsHeaderAndFooter();
    void unreadablePositionIsLeftOut();
    void cancelStopsBetweenEntries();
};

void TestPrintLayout::measurePrintOffsets_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    // Offsets before: 7 and 9.
    QTest::newRow("centred area") << 11339.0 << 16272.0 << 284 << 284;
    QTest::newRow("half to even, up") << 11000.0 << 16840.0 << 454 << 0;
    QTest::newRow("half to even, down") << 11002.0 << 16839.0 << 452 << 0;
    QTest::newRow("full sheet width keeps") << 11907.0 << 16000.0 << 7 << 9;
    QTest::newRow("wider keeps") << 12240.0 << 15840.0 << 7 << 9;
    QTest::newRow("read as whole twips") << 11906.6 << 16000.0 << 7 << 9;
    QTest::newRow("taller than the sheet") << 11339.0 << 17000.0 << 284 << -80;
}

void TestPrintLayout::measurePrintOffsets()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, x);
    QFETCH(int, y);
    PrintOffsetX = 7;
    PrintOffsetY = 9;
    RecordingSurface surface(width, height);
    MeasurePrintOffsets(surface);
    QCOMPARE(int(PrintOffsetX), x);
    QCOMPARE(int(PrintOffsetY), y);
}

void TestPrintLayout::primePrinterPage_data()
{
    QTest::addColumn<PrimeUse>("use");
    QTest::addColumn<PrintFont>("after");

    const PrintFont user = Font(QStringLiteral("Courier New"), 12, true);
    const PrintFont pane = Font(QStringLiteral("Courier"), 9, false, true);
    QTest::newRow("record printing") << PrimeUse::RecordPrinting << user;
    QTest::newRow("list page") << PrimeUse::ListPage << Font(QStringLiteral("Arial"), 10);
    QTest::newRow("label first page") << PrimeUse::LabelFirstPage << pane;
    QTest::newRow("label new page") << PrimeUse::LabelNewPage << user;
    QTest::newRow("letter run") << PrimeUse::LetterRun << Font(QStringLiteral("Arial"), 11);
}

void TestPrintLayout::primePrinterPage()
{
    QFETCH(PrimeUse, use);
    QFETCH(PrintFont, after);

    RecordingSurface surface;
    surface.setFont(Font(QStringLiteral("Courier New"), 12, true));
    surface.setCurrentX(500);
    surface.setCurrentY(4000);
    surface.fonts.clear();
    PrimePrinterPage(surface, use, Font(QStringLiteral("Courier"), 9, false, true));

    // The page is begun in Times New Roman, then Arial is selected.
    QCOMPARE(surface.pageCount(), 1);
    QVERIFY(surface.fonts.size() >= 2);
    QCOMPARE(surface.fonts.at(0).name, QStringLiteral("Times New Roman"));
    QCOMPARE(surface.fonts.at(1).name, QStringLiteral("Arial"));
    QCOMPARE(surface.font(), after);
    QCOMPARE(surface.CurrentX(), 0.0);
    QCOMPARE(surface.CurrentY(), 0.0);
    QVERIFY(surface.texts.isEmpty());
}

void TestPrintLayout::recordText_data()
{
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QString>("text");

    QTest::newRow("worked example") << WorkedExampleSegments()
                                    << QStringLiteral("Dr. Hans Meier\r\nMuster GmbH\r\nHauptstr. 1\r\n"
                                                      "12345 Musterstadt\r\nTel.: 0123 456\r\nNotiz: Kunde\r\n");
    QTest::newRow("all empty") << Segments({}) << QString();
    QTest::newRow("blanks only") << Segments({{AdrSeg::Nachname, QStringLiteral("   ")}}) << QString();
    QTest::newRow("Ort without Plz") << Segments({{AdrSeg::Ort, QStringLiteral("Köln")}}) << QStringLiteral("Köln\r\n");
    QTest::newRow("Plz without Ort") << Segments({{AdrSeg::Plz, QStringLiteral("50667")}})
                                     << QStringLiteral("50667 \r\n");
    QTest::newRow("Vorname alone") << Segments({{AdrSeg::Vorname, QStringLiteral("Hans")}})
                                   << QStringLiteral("Hans \r\n");
    QTest::newRow("Titel alone") << Segments({{AdrSeg::Titel, QStringLiteral("Prof.")}})
                                 << QStringLiteral("Prof. \r\n");
    QTest::newRow("Straße before Postfach")
        << Segments({{AdrSeg::Postfach, QStringLiteral("Postfach 12")}, {AdrSeg::Strasse, QStringLiteral("Ring 3")}})
        << QStringLiteral("Ring 3\r\nPostfach 12\r\n");
    QTest::newRow("every segment, trimmed")
        << QStringList{QStringLiteral(" Dr. "), QStringLiteral("Anna"),    QStringLiteral("Weiß  "),
                       QStringLiteral("Frau"),  QStringLiteral("F1"),      QStringLiteral("F2"),
                       QStringLiteral("F3"),    QStringLiteral("Str"),     QStringLiteral("PF"),
                       QStringLiteral("80331"), QStringLiteral("München"), QStringLiteral("D"),
                       QStringLiteral("089"),   QStringLiteral("090"),     QStringLiteral("VIP")}
        << QStringLiteral("Dr. Anna Weiß\r\nAnrede: Frau\r\nF1\r\nF2\r\nF3\r\nStr\r\nPF\r\n80331 München\r\n"
                          "D\r\nTel.: 089\r\nFax: 090\r\nNotiz: VIP\r\n");
}

void TestPrintLayout::recordText()
{
    QFETCH(QStringList, segments);
    QFETCH(QString, text);
    QCOMPARE(RecordText(segments), text);
}

void TestPrintLayout::recordPrintPage()
{
    StoreEnv env;
    env.start({Person(QStringLiteral("Alt"))});
    const QStringList segments = WorkedExampleSegments();
    for (int i = 0; i < kSegmentCount; ++i)
        env.db.setSegmentText(i, segments.at(i));

    RecordingSurface surface;
    const PrintFont user = Font(QStringLiteral("Courier New"), 12);
    surface.setFont(user);
    QCOMPARE(PrintRecord(surface, env.db, kCaption, kDate), PrintOutcome::Printed);

    const QStringList lines{kCaption,
                            kDate,
                            QStringLiteral("Datei: ") + env.path(QStringLiteral("KUNDEN.WDB")),
                            QStringLiteral("Dr. Hans Meier"),
                            QStringLiteral("Muster GmbH"),
                            QStringLiteral("Hauptstr. 1"),
                            QStringLiteral("12345 Musterstadt"),
                            QStringLiteral("Tel.: 0123 456"),
                            QStringLiteral("Notiz: Kunde")};
    QCOMPARE(surface.texts.size(), lines.size());
    for (int k = 0; k < lines.size(); ++k) {
        const RecordingSurface::Text& t = surface.texts.at(k);
        QCOMPARE(t.text, lines.at(k));
        QCOMPARE(t.x, 900.0);
        // 12 pt lines of 240 twips; an empty line after the file's path.
        QCOMPARE(t.y, 900.0 + 240 * (k < 3 ? k : k + 1));
        QCOMPARE(t.font, user);
    }
    QCOMPARE(surface.pageCount(), 1);
    QVERIFY(surface.ended);
    QVERIFY(surface.rules.isEmpty());
}

void TestPrintLayout::emptyRecordPrintsNothing()
{
    StoreEnv env;
    env.start({Person(QStringLiteral("Alt"))});
    for (int i = 0; i < kSegmentCount; ++i)
        env.db.setSegmentText(i, QStringLiteral("  "));
    RecordingSurface surface;
    QCOMPARE(PrintRecord(surface, env.db, kCaption, kDate), PrintOutcome::NothingToPrint);
    QCOMPARE(surface.pageCount(), 0);
    QVERIFY(!surface.ended);
}

void TestPrintLayout::listBlocks_data()
{
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("person");

    const QString emptyPerson = QStringLiteral("\r\n\r\n\r\n\r\nTel.: \r\nFax: \r\nNotiz: ");
    QTest::newRow("all empty") << Segments({}) << QString() << emptyPerson;
    QTest::newRow("Postfach before Straße") << Segments({{AdrSeg::Strasse, QStringLiteral("Ring 3")},
                                                         {AdrSeg::Postfach, QStringLiteral("PF 12")},
                                                         {AdrSeg::Firma2, QStringLiteral("Abt. 4")}})
                                            << QStringLiteral("Abt. 4\r\nPF 12\r\nRing 3") << emptyPerson;
    QTest::newRow("Ort without Plz") << Segments({{AdrSeg::Ort, QStringLiteral(" Köln ")},
                                                  {AdrSeg::Land, QStringLiteral("D")}})
                                     << QStringLiteral("Köln\r\nD") << emptyPerson;
    QTest::newRow("Plz without Ort") << Segments({{AdrSeg::Plz, QStringLiteral("50667")}}) << QStringLiteral("50667 ")
                                     << emptyPerson;
    QTest::newRow("person") << Segments({{AdrSeg::Titel, QStringLiteral("Dr.")},
                                         {AdrSeg::Nachname, QStringLiteral("Weiß")},
                                         {AdrSeg::Telefon, QStringLiteral("089 1")},
                                         {AdrSeg::Notiz, QStringLiteral("VIP")},
                                         {AdrSeg::Anrede, QStringLiteral("Frau")}})
                            << QString() << QStringLiteral("Dr.\r\n\r\nWeiß\r\n\r\nTel.: 089 1\r\nFax: \r\nNotiz: VIP");
}

void TestPrintLayout::listBlocks()
{
    QFETCH(QStringList, segments);
    QFETCH(QString, address);
    QFETCH(QString, person);
    const AddressRecord record = Record(segments);
    QCOMPARE(ListAddressBlock(record), address);
    QCOMPARE(ListPersonBlock(record), person);
}

void TestPrintLayout::listPageLayout()
{
    StoreEnv env;
    env.start(People(3));
    env.db.currentPosition = 2;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Vorname), QStringLiteral("ungespeichert"));
    const AddressRecord shown = env.db.currentRecord;

    // 11339 × 16272: PrintOffsetY 284, so y = 0 lies T = 616 below the top.
    RecordingSurface surface(11339, 16272);
    surface.setFont(Font(QStringLiteral("Courier New"), 12, true));
    QList<int> progress;
    QCOMPARE(PrintAddressList(surface, env.db, kCaption, kDate,
                              [&](int position, int count) {
                                  QCOMPARE(count, 3);
                                  progress << position;
                              }),
             PrintOutcome::Printed);
    const double T = 616;

    // Header: rule, the page label ending at 10800 30 twips below it, a rule
    // under the label, an empty line.
    QCOMPARE(surface.rules.at(0).y1, T);
    QCOMPARE(surface.rules.at(0).x1, 1800.0);
    QCOMPARE(surface.rules.at(0).x2, 10800.0);
    const RecordingSurface::Text* label = surface.find(QStringLiteral("- 1 -"));
    QVERIFY(label);
    QCOMPARE(label->x + 500, 10800.0);
    QCOMPARE(label->y, T + 30);
    QCOMPARE(surface.rules.at(1).y1, T + 230);
    QCOMPARE(label->font, Font(QStringLiteral("Arial"), 10));

    // Entries: position, address block and person block side by side, 1400
    // high (seven lines), a rule 110 below, the next 220 below.
    for (int k = 1; k <= 3; ++k) {
        const QString n = QStringLiteral("0%1").arg(k);
        const double y = T + 430 + (k - 1) * 1620;
        const RecordingSurface::Text* position = surface.find(QLatin1Char(' ') + QString::number(k));
        const RecordingSurface::Text* firm = surface.find(QStringLiteral("Firma") + n);
        const RecordingSurface::Text* town = surface.find(QStringLiteral("100") + n + QStringLiteral(" Ort") + n);
        const RecordingSurface::Text* name = surface.find(QStringLiteral("Name") + n);
        const RecordingSurface::Text* note = surface.find(QStringLiteral("Notiz: Kunde") + n);
        QVERIFY(position && firm && town && name && note);
        QCOMPARE(position->x, 1800.0);
        QCOMPARE(position->y, y);
        QCOMPARE(firm->x, 3000.0);
        QCOMPARE(firm->y, y);
        QCOMPARE(town->y, y + 400);
        QCOMPARE(name->x, 7300.0);
        QCOMPARE(name->y, y + 400);
        QCOMPARE(note->x, 7300.0);
        QCOMPARE(note->y, y + 1200);
        const RecordingSurface::Rule& rule = surface.rules.at(1 + k);
        QCOMPARE(rule.y1, y + 1400 + 110);
        QCOMPARE(rule.x1, 1800.0);
        QCOMPARE(rule.x2, 10800.0);
    }

    // Footer: 7 pt, 200 twips above the printable area's bottom.
    const RecordingSurface::Text& footer = surface.texts.last();
    QCOMPARE(footer.text, QStringLiteral("Vennacor KUNDEN.WDB ¦ 01.03.2024"));
    QCOMPARE(footer.x, 1800.0);
    QCOMPARE(footer.y, 16272.0 - 200);
    QCOMPARE(footer.font.size, 7.0);
    QCOMPARE(surface.font(), Font(QStringLiteral("Arial"), 10));
    QCOMPARE(surface.pageCount(), 1);
    QVERIFY(surface.ended);
    QCOMPARE(progress, (QList<int>{1, 2, 3}));

    // The address shown and its unsaved edit are untouched.
    QCOMPARE(env.db.currentPosition, 2);
    QCOMPARE(env.db.currentRecord, shown);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Vorname)), QStringLiteral("ungespeichert"));
    QVERIFY(env.db.recordChanged);
}

void TestPrintLayout::listEntryThatDoesNotFitMovesWhole_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("onFirstPage");

    // 15740 high: T = 350, the ninth entry (y = 13390) ends exactly 600
    // above the bottom; one twip less and it goes to the next page.
    QTest::newRow("ends 600 above the bottom") << 15740.0 << 9;
    QTest::newRow("one twip short") << 15739.0 << 8;
}

void TestPrintLayout::listEntryThatDoesNotFitMovesWhole()
{
    QFETCH(double, height);
    QFETCH(int, onFirstPage);

    StoreEnv env;
    env.start(People(20));
    RecordingSurface surface(11339, height);
    QCOMPARE(PrintAddressList(surface, env.db, kCaption, kDate), PrintOutcome::Printed);
    const double T = 350;

    for (int k = 1; k <= 20; ++k) {
        const int page = PageOfPosition(surface, k);
        QCOMPARE(page, k <= onFirstPage ? 1 : k <= 2 * onFirstPage ? 2 : 3);
        // Every line of the entry is on the page of its position.
        const QString n = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
        QCOMPARE(surface.find(QStringLiteral("Firma") + n)->page, page);
        const RecordingSurface::Text* note = surface.find(QStringLiteral("Notiz: Kunde") + n);
        QCOMPARE(note->page, page);
        QVERIFY(note->y + 200 <= height - 600);
    }
    QCOMPARE(surface.pageCount(), 3);
    // Each page: its header and a footer; a new page starts with its header.
    for (int page = 1; page <= 3; ++page) {
        const QList<RecordingSurface::Text> texts = surface.textsOn(page);
        QCOMPARE(texts.first().text, QStringLiteral("- %1 -").arg(page));
        QCOMPARE(texts.first().y, T + 30);
        QCOMPARE(texts.last().text, QStringLiteral("Vennacor KUNDEN.WDB ¦ 01.03.2024"));
        QCOMPARE(texts.last().y, height - 200);
    }
    QCOMPARE(surface.find(QStringLiteral(" %1").arg(onFirstPage + 1))->y, T + 430);
}

void TestPrintLayout::emptyDatabasePrintsHeaderAndFooter()
{
    StoreEnv env;
    env.start({});
    QCOMPARE(env.db.liveCount, 0);
    RecordingSurface surface;
    QCOMPARE(PrintAddressList(surface, env.db, kCaption, kDate), PrintOutcome::Printed);
    QCOMPARE(surface.pageCount(), 1);
    QCOMPARE(surface.texts.size(), 2);
    QCOMPARE(surface.texts.at(0).text, QStringLiteral("- 1 -"));
    QCOMPARE(surface.texts.at(1).text, QStringLiteral("Vennacor KUNDEN.WDB ¦ 01.03.2024"));
    QCOMPARE(surface.rules.size(), 2);
    QVERIFY(surface.ended);
}

void TestPrintLayout::unreadablePositionIsLeftOut()
{
    StoreEnv env;
    env.start(People(3));
    QCOMPARE(env.db.liveCount, 3);
    // Position 2 names record 7, which the data file does not have.
    env.db.indexTable[2].recordNumber = 7;
    RecordingSurface surface;
    QCOMPARE(PrintAddressList(surface, env.db, kCaption, kDate), PrintOutcome::Printed);
    QStringList names;
    QStringList positions;
    for (const RecordingSurface::Text& t : surface.texts) {
        if (t.text.startsWith(QStringLiteral("Name")))
            names << t.text;
        if (t.text == QStringLiteral(" 1") || t.text == QStringLiteral(" 2") || t.text == QStringLiteral(" 3"))
            positions << t.text;
    }
    QCOMPARE(names, (QStringList{QStringLiteral("Name01"), QStringLiteral("Name03")}));
    QCOMPARE(positions, (QStringList{QStringLiteral(" 1"), QStringLiteral(" 3")}));
}

void TestPrintLayout::cancelStopsBetweenEntries()
{
    StoreEnv env;
    env.start(People(5));
    RecordingSurface surface;
    surface.cancelWhen = [](const RecordingSurface& s) { return s.find(QStringLiteral(" 2")) != nullptr; };
    QList<int> progress;
    QCOMPARE(PrintAddressList(surface, env.db, kCaption, kDate, [&](int position, int) { progress << position; }),
             PrintOutcome::Cancelled);
    QCOMPARE(progress, (QList<int>{1, 2}));
    QCOMPARE(PageOfPosition(surface, 3), 0);
    QVERIFY(!surface.ended);
    QCOMPARE(surface.texts.last().text, QStringLiteral("Notiz: Kunde02"));
}

QTEST_GUILESS_MAIN(TestPrintLayout)
#include "tst_printlayout.moc"
