// The letter run: every block at its distance on a recording surface, the
// salutation's comma, the body's page breaks and page numbers, the range,
// unreadable addresses and stopping; end to end a mail merge into a PDF file
// read back with pdftotext -bbox.

#include "LetterRun.h"
#include "LetterTemplate.h"
#include "PdfFile.h"
#include "PdfWords.h"
#include "PrintGeometry.h"
#include "RecordingSurface.h"
#include "RunEnding.h"
#include "StoreFixture.h"

#include <QSet>
#include <QTest>

using namespace TestFiles;

namespace {

const QString kCaption = QStringLiteral("Brief vom 01.03.2024");

// Meier with an Anrede to be completed, Schulz whose Anrede has its comma,
// a firm without Anrede.
std::vector<AddressRecord> ThreeAddresses()
{
    return {
        Record(Segments({{AdrSeg::Titel, QStringLiteral("Herrn")},
                         {AdrSeg::Vorname, QStringLiteral("Hans")},
                         {AdrSeg::Nachname, QStringLiteral("Meier")},
                         {AdrSeg::Anrede, QStringLiteral("er Herr Meier")},
                         {AdrSeg::Strasse, QStringLiteral("Hauptstr. 1")},
                         {AdrSeg::Plz, QStringLiteral("12345")},
                         {AdrSeg::Ort, QStringLiteral("Musterstadt")}})),
        Record(Segments({{AdrSeg::Titel, QStringLiteral("Frau")},
                         {AdrSeg::Nachname, QStringLiteral("Schulz")},
                         {AdrSeg::Anrede, QStringLiteral("e Frau Schulz,")},
                         {AdrSeg::Ort, QStringLiteral("Bonn")}})),
        Record(Segments({{AdrSeg::Firma1, QStringLiteral("Muster GmbH")},
                         {AdrSeg::Nachname, QStringLiteral("Einkauf")},
                         {AdrSeg::Ort, QStringLiteral("Köln")}})),
    };
}

QString Body(int lines)
{
    QStringList l;
    for (int k = 1; k <= lines; ++k)
        l << QStringLiteral("Zeile%1").arg(k);
    return l.join(QStringLiteral("\r\n"));
}

LetterTemplate Letter(int bodyLines = 2)
{
    LetterTemplate t;
    const QStringList texts = {QStringLiteral("Absender"), QStringLiteral("Zusatz"),     QStringLiteral("Z1"),
                               QStringLiteral("Z2"),       QStringLiteral("Z3"),         QStringLiteral("Z4"),
                               QStringLiteral("Betreff"),  QStringLiteral("Sehr geehrt")};
    for (int i = 0; i < 8; ++i)
        t.setSegment(i, texts.at(i));
    t.setSegment(SegBody, Body(bodyLines));
    return t;
}

struct Run {
    ScriptedPrompter prompter;
    QStringList status;
    QList<int> progress;
    LetterRunEnv env(Database* db)
    {
        return {db, kCaption, [this](const QString& s) { status << s; },
                [this](int position, int, int) { progress << position; }};
    }
};

int Count(const RecordingSurface& s, const QString& text)
{
    int n = 0;
    for (const RecordingSurface::Text& t : s.texts)
        n += t.text == text;
    return n;
}

// --- PDF ---------------------------------------------------------------------

// The words of one line (the same top within a quarter point), from the word given.
QString LineFrom(const PdfPage& page, const PdfWord* first)
{
    QStringList words;
    for (const PdfWord& w : page)
        if (std::abs(w.y0 - first->y0) < 5 && w.x0 >= first->x0)
            words << w.text;
    return words.join(QLatin1Char(' '));
}

PdfFile::Status MergeToPdf(const QString& path, Database& db, const LetterTemplate& letter, LetterRunResult& r)
{
    ScriptedPrompter prompter;
    LetterRange range = InitialLetterRange(db.liveCount);
    PdfFile pdf(path);
    return pdf.print([&](PrintSurface& s) {
        r = Shown(prompter, PrintLetter(s, letter, LetterRunMode::MailMerge, range, {&db, kCaption, {}, {}}));
        return r.outcome();
    });
}

} // namespace

class TestLetterRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        PrintOffsetX = 0;
        PrintOffsetY = 0;
    }

    void distances_data();
    void distances();
    void testPrintPlacesEveryBlock();
    void referenceLabelsOnlyWithTheSwitch();
    void salutationRemainder_data();
    void salutationRemainder();
    void bodyPageBreaks_data();
    void bodyPageBreaks();
    void mailMergeOnRecordingSurface();
    void rangeIsCorrected_data();
    void rangeIsCorrected();
    void unreadableAddressGetsNoLetter();
    void cancelStopsBetweenLetters();
    void mailMergeToPdf();
    void longBodyToPdf();
};

void TestLetterRun::distances_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("twips");
    QTest::newRow("factory") << "01,70" << 964; // 963.9
    QTest::newRow("half to even") << "11,50" << 6520; // 6520.5
    QTest::newRow("half up to even") << "0,5" << 284; // 283.5
    QTest::newRow("period") << "2.5" << 1418; // 1417.5
    QTest::newRow("first comma only") << "1,2,3" << 680;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("unreadable") << ",," << 0;
}

void TestLetterRun::distances()
{
    QFETCH(QString, text);
    QFETCH(int, twips);
    QCOMPARE(DistanceTwips(text), std::optional<int>(twips));
    QCOMPARE(DistanceTwips(QString(), true), std::nullopt);
}

void TestLetterRun::testPrintPlacesEveryBlock()
{
    Run run;
    RecordingSurface s; // printable 11339 x 16272: offsets 284, 284
    LetterTemplate letter = Letter();
    letter.setReferenceLabels(true);
    LetterRange range{QStringLiteral("7"), QStringLiteral("9")};
    const LetterRunResult r = Shown(run.prompter,
                                    PrintLetter(s, letter, LetterRunMode::TestPrint, range, run.env(nullptr)));
    QCOMPARE(r.status, LetterRunResult::Status::Done);
    QCOMPARE(r.letters, 1);
    QCOMPARE(PrintOffsetX, qint16(284));
    QVERIFY(s.ended);
    QCOMPARE(s.pageCount(), 1);
    QCOMPARE(range.from, QStringLiteral("7")); // a test print leaves the range alone

    struct Expected {
        QString text;
        double x, y, size;
    };
    // x = cm × 567 − 284, y = cm × 567 − 284 (halves to even).
    const QList<Expected> expected = {
        {QStringLiteral("Absender"), 1417, 680, 11},
        {QStringLiteral("Zusatz"), 5953, 453, 11},
        {QStringLiteral("   « Adresse des Empfängers »"), 1417, 3118, 10},
        {QStringLiteral("Z1"), 1417, 5443, 11},
        {QStringLiteral("Z2"), 1417 + 1758, 5443, 11},
        {QStringLiteral("Z3"), 1417 + 3345, 5443, 11},
        {QStringLiteral("Z4"), 1417 + 6294, 5443, 11},
        {QStringLiteral("Ihre Zeichen"), 1417, 5253, 7},
        {QStringLiteral("Ihre Nachricht vom"), 1417 + 1758, 5253, 7},
        {QStringLiteral("Unser Zeichen"), 1417 + 3345, 5253, 7},
        {QStringLiteral("Datum"), 1417 + 6294, 5253, 7},
        {QStringLiteral("Betreff"), 1417, 6236, 11},
        {QStringLiteral("Sehr geehrt « Anrede »"), 1417, 7200, 11},
        {QStringLiteral("Zeile1"), 1417, 7654, 11},
        {QStringLiteral("Zeile2"), 1417, 7654 + 220, 11},
    };
    for (const Expected& e : expected) {
        const RecordingSurface::Text* t = s.find(e.text);
        QVERIFY2(t, qPrintable(e.text));
        QCOMPARE(t->x, e.x);
        QCOMPARE(t->y, e.y);
        QCOMPARE(t->font.size, e.size);
        QCOMPARE(t->font.name, QStringLiteral("Arial"));
        QVERIFY(!t->font.bold && !t->font.italic);
    }
    QCOMPARE(s.texts.size(), expected.size());
    QVERIFY(run.prompter.messages.isEmpty());
}

void TestLetterRun::referenceLabelsOnlyWithTheSwitch()
{
    Run run;
    RecordingSurface s;
    LetterRange range;
    Shown(run.prompter, PrintLetter(s, Letter(), LetterRunMode::TestPrint, range, run.env(nullptr)));
    for (const QString& label : kReferenceLabels)
        QVERIFY(!s.find(label));
    QVERIFY(s.find(QStringLiteral("Z4")));
}

void TestLetterRun::salutationRemainder_data()
{
    QTest::addColumn<QString>("anrede");
    QTest::addColumn<QString>("printed");
    QTest::newRow("comma added") << "er Herr Meier"
                                 << "Sehr geehrter Herr Meier,";
    QTest::newRow("comma kept") << "e Frau Schulz,"
                                << "Sehr geehrte Frau Schulz,";
    QTest::newRow("empty") << ""
                           << "Sehr geehrt";
    QTest::newRow("blank and name") << " Meier"
                                    << "Sehr geehrt Meier,";
}

void TestLetterRun::salutationRemainder()
{
    QFETCH(QString, anrede);
    QFETCH(QString, printed);
    QCOMPARE(QStringLiteral("Sehr geehrt") + SalutationRemainder(anrede), printed);
}

void TestLetterRun::bodyPageBreaks_data()
{
    // T = 800 − 284 = 516; P = round((16272 − 1032) / 246) = 62 lines a
    // continuation page (63 printed below the number). Bottom "03,00": B =
    // 1417, body top Y = 7654, C = round((B + Y − T) / 246 − 1) = 34, so the
    // first page holds P − C + 1 = 29 lines; an empty bottom box: B = T, C =
    // 30, 33 lines.
    QTest::addColumn<QString>("bottom");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("firstPageLines");
    QTest::newRow("fits") << "03,00" << 29 << 1 << 29;
    QTest::newRow("one more") << "03,00" << 30 << 2 << 29;
    QTest::newRow("second page full") << "03,00" << 29 + 63 << 2 << 29;
    QTest::newRow("third page") << "03,00" << 29 + 64 << 3 << 29;
    QTest::newRow("empty bottom fits") << "" << 33 << 1 << 33;
    QTest::newRow("empty bottom breaks") << "" << 34 << 2 << 33;
}

void TestLetterRun::bodyPageBreaks()
{
    QFETCH(QString, bottom);
    QFETCH(int, lines);
    QFETCH(int, pages);
    QFETCH(int, firstPageLines);
    Run run;
    RecordingSurface s;
    LetterTemplate letter = Letter(lines);
    letter.setDistance(BottomBody, bottom);
    LetterRange range;
    Shown(run.prompter, PrintLetter(s, letter, LetterRunMode::TestPrint, range, run.env(nullptr)));
    QCOMPARE(s.pageCount(), pages);
    QCOMPARE(s.find(QStringLiteral("Zeile%1").arg(firstPageLines))->page, 1);
    QVERIFY(!s.find(QStringLiteral("- 1 -")));
    for (int page = 2; page <= pages; ++page) {
        const RecordingSurface::Text* number = s.find(PageNumberText(page));
        QVERIFY(number);
        QCOMPARE(number->page, page);
        QCOMPARE(number->x, 1417.0 + 8100);
        QCOMPARE(number->y, 516.0);
        QCOMPARE(number->font.size, 11.0);
        QVERIFY(run.status.contains(QStringLiteral("Druck der Seite %1...").arg(page)));
    }
    if (pages >= 2) {
        const RecordingSurface::Text* next = s.find(QStringLiteral("Zeile%1").arg(firstPageLines + 1));
        QCOMPARE(next->page, 2);
        QCOMPARE(next->x, 1417.0);
        QCOMPARE(next->y, 516.0 + 220);
    } else {
        QVERIFY(run.status.filter(QStringLiteral("Druck")).isEmpty());
    }
}

void TestLetterRun::mailMergeOnRecordingSurface()
{
    StoreEnv store;
    store.start(ThreeAddresses());
    store.db.currentPosition = 2;
    store.db.ShowRecord();
    store.db.setSegmentText(int(AdrSeg::Vorname), QStringLiteral("ungespeichert"));
    const AddressRecord shown = store.db.currentRecord;

    Run run;
    RecordingSurface s;
    LetterRange range = InitialLetterRange(store.db.liveCount);
    // Two pages each: the page numbers start again in every letter.
    const LetterRunResult r = Shown(run.prompter,
                                    PrintLetter(s, Letter(30), LetterRunMode::MailMerge, range, run.env(&store.db)));
    QCOMPARE(r.status, LetterRunResult::Status::Done);
    QCOMPARE(r.letters, 3);
    QCOMPARE(r.skipped, 0);
    QVERIFY(s.ended);
    QCOMPARE(s.pageCount(), 6);
    QCOMPARE(Count(s, QStringLiteral("- 2 -")), 3);
    QVERIFY(!s.find(QStringLiteral("- 3 -")));
    QCOMPARE(run.progress, QList<int>({1, 2, 3}));

    // Each letter on its own sheets, the recipient block at 6 cm, 3 cm.
    const QStringList firstLines = {QStringLiteral("Herrn"), QStringLiteral("Frau"), QStringLiteral("Muster GmbH")};
    const QStringList salutations = {QStringLiteral("Sehr geehrter Herr Meier,"),
                                     QStringLiteral("Sehr geehrte Frau Schulz,"), QStringLiteral("Sehr geehrt")};
    for (int k = 0; k < 3; ++k) {
        const RecordingSurface::Text* first = s.find(firstLines.at(k));
        QVERIFY(first);
        QCOMPARE(first->page, 2 * k + 1);
        QCOMPARE(first->x, 1417.0);
        QCOMPARE(first->y, 3118.0);
        QCOMPARE(first->font.size, 10.0);
        const RecordingSurface::Text* salutation = s.find(salutations.at(k));
        QVERIFY2(salutation, qPrintable(salutations.at(k)));
        QCOMPARE(salutation->page, 2 * k + 1);
    }
    const RecordingSurface::Text* name = s.find(QStringLiteral("Hans Meier"));
    QVERIFY(name);
    QCOMPARE(name->y, 3118.0 + 200);
    QVERIFY(s.find(QStringLiteral("Herrn Einkauf")) == nullptr);
    QVERIFY(s.find(QStringLiteral("Einkauf")));

    // The address shown in the main window is untouched.
    QVERIFY(store.db.currentRecord == shown);
    QCOMPARE(store.db.segmentText(int(AdrSeg::Vorname)), QStringLiteral("ungespeichert"));
    QVERIFY(run.prompter.messages.isEmpty());
}

void TestLetterRun::rangeIsCorrected_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("shownFrom");
    QTest::addColumn<QString>("shownTo");
    QTest::addColumn<int>("letters");
    QTest::newRow("von 0") << "0"
                           << "2"
                           << "1"
                           << "2" << 2;
    QTest::newRow("von after bis") << "3"
                                   << "2"
                                   << "1"
                                   << "2" << 2;
    QTest::newRow("bis too large") << "2"
                                   << "99"
                                   << "2"
                                   << "3" << 2;
    QTest::newRow("bis empty") << "2"
                               << ""
                               << "1"
                               << "3" << 3;
    QTest::newRow("one") << "3"
                         << "3"
                         << "3"
                         << "3" << 1;
}

void TestLetterRun::rangeIsCorrected()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, shownFrom);
    QFETCH(QString, shownTo);
    QFETCH(int, letters);
    StoreEnv store;
    store.start(ThreeAddresses());
    Run run;
    RecordingSurface s;
    LetterRange range{from, to};
    const LetterRunResult r = Shown(run.prompter,
                                    PrintLetter(s, Letter(), LetterRunMode::MailMerge, range, run.env(&store.db)));
    QCOMPARE(range.from, shownFrom);
    QCOMPARE(range.to, shownTo);
    QCOMPARE(r.letters, letters);
    QCOMPARE(s.pageCount(), letters);
}

void TestLetterRun::unreadableAddressGetsNoLetter()
{
    StoreEnv store;
    store.start(ThreeAddresses());
    // Position 2 names a record the data file does not have.
    store.db.indexTable[2].recordNumber = 9;
    Run run;
    RecordingSurface s;
    LetterRange range = InitialLetterRange(3);
    const LetterRunResult r = Shown(run.prompter,
                                    PrintLetter(s, Letter(), LetterRunMode::MailMerge, range, run.env(&store.db)));
    QCOMPARE(r.status, LetterRunResult::Status::Done);
    QCOMPARE(r.letters, 2);
    QCOMPARE(r.skipped, 1);
    QCOMPARE(s.pageCount(), 2);
    QCOMPARE(Count(s, QStringLiteral("Hans Meier")), 1);
    QCOMPARE(s.find(QStringLiteral("Muster GmbH"))->page, 2);
    QCOMPARE(run.prompter.messages.size(), 1);
    QCOMPARE(run.prompter.lastText(),
             QStringLiteral("Eine Adresse konnte nicht gelesen werden.\r\nFür sie wurde kein Brief erstellt."));
    QCOMPARE(run.prompter.messages.last().icon, MsgIcon::Information);
    QCOMPARE(run.prompter.messages.last().title, kCaption);
    QCOMPARE(SkippedLettersText(2),
             QStringLiteral("2 Adressen konnten nicht gelesen werden.\r\nFür sie wurden keine Briefe erstellt."));

    // A range of nothing but unreadable addresses prints nothing at all.
    store.db.indexTable[1].recordNumber = 8;
    store.db.indexTable[3].recordNumber = 7;
    RecordingSurface none;
    range = InitialLetterRange(3);
    QCOMPARE(
        Shown(run.prompter, PrintLetter(none, Letter(), LetterRunMode::MailMerge, range, run.env(&store.db))).status,
        LetterRunResult::Status::Empty);
    QCOMPARE(none.pageCount(), 0);
}

void TestLetterRun::cancelStopsBetweenLetters()
{
    StoreEnv store;
    store.start(ThreeAddresses());
    Run run;
    RecordingSurface s;
    s.cancelWhen = [](const RecordingSurface& surface) { return surface.pageCount() >= 2; };
    LetterRange range = InitialLetterRange(3);
    const LetterRunResult r = Shown(run.prompter,
                                    PrintLetter(s, Letter(), LetterRunMode::MailMerge, range, run.env(&store.db)));
    QCOMPARE(r.status, LetterRunResult::Status::Cancelled);
    QCOMPARE(r.outcome(), PrintOutcome::Cancelled);
    // The letter in progress is finished; the third is not begun.
    QCOMPARE(r.letters, 2);
    QCOMPARE(s.pageCount(), 2);
    QVERIFY(!s.ended);
    QVERIFY(!s.find(QStringLiteral("Muster GmbH")));
}

void TestLetterRun::mailMergeToPdf()
{
    StoreEnv store;
    store.start(ThreeAddresses());
    const QString pdf = store.path(QStringLiteral("Briefe.pdf"));
    LetterRunResult r;
    QCOMPARE(MergeToPdf(pdf, store.db, Letter(), r), PdfFile::Status::Written);
    QCOMPARE(r.letters, 3);
    const QList<PdfPage> pages = PdfPages(pdf);
    QCOMPARE(pages.size(), 3); // no empty sheet after the last letter
    const QStringList firstWords = {QStringLiteral("Herrn"), QStringLiteral("Frau"), QStringLiteral("Muster")};
    const QStringList salutations = {QStringLiteral("Sehr geehrter Herr Meier,"),
                                     QStringLiteral("Sehr geehrte Frau Schulz,"), QStringLiteral("Sehr geehrt")};
    for (int k = 0; k < 3; ++k) {
        const PdfWord* first = FindWord(pages.at(k), firstWords.at(k));
        QVERIFY2(first, qPrintable(firstWords.at(k)));
        // 6,00 cm from the top, 3,00 cm from the left edge of the sheet, within a point.
        QVERIFY2(std::abs(first->y0 - 3402) <= 20, qPrintable(QString::number(first->y0)));
        QVERIFY2(std::abs(first->x0 - 1701) <= 20, qPrintable(QString::number(first->x0)));
        const PdfWord* sehr = FindWord(pages.at(k), QStringLiteral("Sehr"));
        QVERIFY(sehr);
        QCOMPARE(LineFrom(pages.at(k), sehr), salutations.at(k));
        QVERIFY(!FindWord(pages.at(k), QStringLiteral("-"))); // a body that fits has no page number
    }
}

void TestLetterRun::longBodyToPdf()
{
    StoreEnv store;
    store.start({ThreeAddresses().front()});
    const QString pdf = store.path(QStringLiteral("Lang.pdf"));
    LetterRunResult r;
    QCOMPARE(MergeToPdf(pdf, store.db, Letter(40), r), PdfFile::Status::Written);
    const QList<PdfPage> pages = PdfPages(pdf);
    QCOMPARE(pages.size(), 2);
    QVERIFY(FindWord(pages.at(0), QStringLiteral("Zeile1")));
    QVERIFY(!FindWord(pages.at(0), QStringLiteral("-")));
    const PdfWord* dash = FindWord(pages.at(1), QStringLiteral("-"));
    QVERIFY(dash);
    QCOMPARE(LineFrom(pages.at(1), dash), QStringLiteral("- 2 -"));
    // 8100 twips right of the body's left edge, 800 below the sheet's top.
    QVERIFY2(std::abs(dash->x0 - (1701 + 8100)) <= 20, qPrintable(QString::number(dash->x0)));
    QVERIFY2(std::abs(dash->y0 - 800) <= 20, qPrintable(QString::number(dash->y0)));
    QVERIFY(FindWord(pages.at(1), QStringLiteral("Zeile40")));

    // Arial's lines are taller than 246 twips here: full continuation pages
    // still show every line, none below the sheet's bottom edge.
    QCOMPARE(MergeToPdf(pdf, store.db, Letter(200), r), PdfFile::Status::Written);
    const QList<PdfPage> many = PdfPages(pdf);
    QVERIFY(many.size() >= 4);
    QSet<QString> seen;
    for (const PdfPage& page : many)
        for (const PdfWord& w : page)
            if (w.text.startsWith(QStringLiteral("Zeile"))) {
                seen.insert(w.text);
                QVERIFY2(w.y0 + 220 <= 16840, qPrintable(w.text));
            }
    QCOMPARE(seen.size(), 200);
}

QTEST_MAIN(TestLetterRun)
#include "tst_letterrun.moc"
