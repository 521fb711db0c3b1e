// Labels with the program's own layout: the pane's rules (row shift, range
// correction, line positions), the lines of a label, the pairs as text, and
// the run over real databases in temp folders to a recording surface (fixed
// metrics: a 10 pt line is 200 twips high), to a PDF read back with
// pdftotext, to the clipboard text and to the label file.

#include "LabelLayout.h"
#include "LabelRun.h"
#include "PdfFile.h"
#include "PdfWords.h"
#include "PrintGeometry.h"
#include "RecordingSurface.h"
#include "RunEnding.h"
#include "StoreFixture.h"

#include "FileHelpers.h"
#include "LockedFile.h"
#include "Outcome.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(Paper)

using namespace TestFiles;

namespace {

const QString kCaption = QStringLiteral("Vennacor - [KUNDEN]");
const QString M = kLabelMarker;

QStringList Lines(const LabelLines& lines)
{
    return QStringList(lines.begin(), lines.end());
}

LabelLines Label(const QStringList& lines)
{
    LabelLines out;
    for (qsizetype k = 0; k < lines.size() && k < kLinesPerLabel; ++k)
        out[size_t(k)] = lines.at(k);
    return out;
}

// The worked example: a person, and the same person at a firm.
AddressRecord Meier(bool firm)
{
    return Record(Segments({{AdrSeg::Titel, QStringLiteral("Herrn Dr.")},
                            {AdrSeg::Vorname, QStringLiteral("Hans")},
                            {AdrSeg::Nachname, QStringLiteral("Meier")},
                            {AdrSeg::Firma1, firm ? QStringLiteral("Muster GmbH") : QString()},
                            {AdrSeg::Strasse, QStringLiteral("Hauptstr. 1")},
                            {AdrSeg::Plz, QStringLiteral("12345")},
                            {AdrSeg::Ort, QStringLiteral("Musterstadt")}}));
}

// Two firm lines: its lines lie one position lower than Meier's.
AddressRecord Weiss()
{
    return Record(Segments({{AdrSeg::Titel, QStringLiteral("Frau")},
                            {AdrSeg::Vorname, QStringLiteral("Anna")},
                            {AdrSeg::Nachname, QStringLiteral("Weiß")},
                            {AdrSeg::Firma1, QStringLiteral("Muster GmbH")},
                            {AdrSeg::Firma2, QStringLiteral("Abt. Einkauf")},
                            {AdrSeg::Strasse, QStringLiteral("Ring 3")},
                            {AdrSeg::Plz, QStringLiteral("80331")},
                            {AdrSeg::Ort, QStringLiteral("München")},
                            {AdrSeg::Land, QStringLiteral("Deutschland")}}));
}

// count addresses "Etikett1".., each with a town: lines name, marker, town.
std::vector<AddressRecord> Numbered(int count)
{
    std::vector<AddressRecord> out;
    for (int k = 1; k <= count; ++k)
        out.push_back(Record(Segments({{AdrSeg::Nachname, QStringLiteral("Etikett%1").arg(k)},
                                       {AdrSeg::Plz, QStringLiteral("10000")},
                                       {AdrSeg::Ort, QStringLiteral("Ort%1").arg(k)}})));
    return out;
}

LabelParameters Rows(const QStringList& top, const QStringList& left)
{
    LabelParameters p;
    for (qsizetype k = 0; k < top.size(); ++k)
        p.topMargins[size_t(k)] = top.at(k);
    for (qsizetype k = 0; k < left.size(); ++k)
        p.leftMargins[size_t(k)] = left.at(k);
    p.from = QStringLiteral("1");
    p.to = QStringLiteral("99999");
    return p;
}

// The range as the pane's "Start" leaves it for the run: corrected once.
LabelParameters& Started(LabelParameters& p, const Database& db)
{
    CorrectLabelRange(p, db.liveCount);
    return p;
}

struct Placed {
    int page;
    double x, y;
};

// Where the label of address k was printed (its name line, the first line).
std::optional<Placed> PlacedLabel(const RecordingSurface& s, int k)
{
    const RecordingSurface::Text* t = s.find(QStringLiteral("Etikett%1").arg(k));
    if (!t)
        return std::nullopt;
    return Placed{t->page, t->x, t->y};
}

} // namespace

class TestLabels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        PrintOffsetX = 0;
        PrintOffsetY = 0;
    }

    void marginText_data();
    void marginText();
    void rowShift_data();
    void rowShift();
    void rangeCorrection_data();
    void rangeCorrection();
    void positionsOfTheDefaults();
    void positionProblems_data();
    void positionProblems();

    void labelLines_data();
    void labelLines();
    void pairText();

    void slotsFillPageAfterPage_data();
    void slotsFillPageAfterPage();
    void threeRowsToPdf();
    void startLabelAndPaper_data();
    void startLabelAndPaper();
    void unreadableAddressIsSkipped();
    void refusedBeforeAnythingIsPrinted_data();
    void refusedBeforeAnythingIsPrinted();
    void emptyRangePrintsNothing();
    void cancelStopsBetweenAddresses();

    void clipboardAndFileText();
    void existingFileAnsweredNoIsKept();
    void existingFileInUseIsKept();
    void readOnlyFileReplacedOnYes();
    void writeProtectedFolderIsRefused();
};

void TestLabels::marginText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("cm"); // −1: not used

    QTest::newRow("decimal comma") << QStringLiteral("01,40") << 1.4;
    QTest::newRow("decimal point, blanks") << QStringLiteral(" 5.5 ") << 5.5;
    QTest::newRow("empty") << QString() << -1.0;
    QTest::newRow("blanks") << QStringLiteral("  ") << -1.0;
    QTest::newRow("comma alone") << QStringLiteral(",") << 0.0;
    QTest::newRow("only the first comma") << QStringLiteral("1,2,3") << 1.2;
    QTest::newRow("point then comma") << QStringLiteral("1.2,5") << 1.2;
    QTest::newRow("whole") << QStringLiteral("11") << 11.0;
}

void TestLabels::marginText()
{
    QFETCH(QString, text);
    QFETCH(double, cm);
    const std::optional<double> value = MarginCentimetres(text);
    QCOMPARE(value.has_value(), cm >= 0);
    if (value)
        QCOMPARE(*value, cm);
}

void TestLabels::rowShift_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("after");

    const QStringList defaults{
        QStringLiteral("01,40"), QStringLiteral("05,50"), QStringLiteral("09,60"), QStringLiteral("13,70"),
        QStringLiteral("17,80"), QStringLiteral("21,90"), QStringLiteral("26,00"), QString()};
    // The bar starts at 14; a step down moves every row 0.1 cm down.
    QTest::newRow("one step down") << defaults << 15 << QStringList{QStringLiteral("01,50"), QStringLiteral("05,60"),
                                                                    QStringLiteral("09,70"), QStringLiteral("13,80"),
                                                                    QStringLiteral("17,90"), QStringLiteral("22,00"),
                                                                    QStringLiteral("26,10"), QString()};
    QTest::newRow("all the way up") << defaults << 0 << QStringList{QStringLiteral("00,00"), QStringLiteral("04,10"),
                                                                    QStringLiteral("08,20"), QStringLiteral("12,30"),
                                                                    QStringLiteral("16,40"), QStringLiteral("20,50"),
                                                                    QStringLiteral("24,60"), QString()};
    QTest::newRow("all the way down") << defaults << 30 << QStringList{QStringLiteral("03,00"), QStringLiteral("07,10"),
                                                                       QStringLiteral("11,20"), QStringLiteral("15,30"),
                                                                       QStringLiteral("19,40"), QStringLiteral("23,50"),
                                                                       QStringLiteral("27,60"), QString()};
    // A row that would go negative stays; the others move; gaps stay empty.
    QTest::newRow("row would go negative") << QStringList{QStringLiteral("0,5"),
                                                          QString(),
                                                          QStringLiteral("3.25"),
                                                          QStringLiteral("99,9"),
                                                          QString(),
                                                          QString(),
                                                          QString(),
                                                          QString()}
                                           << 4
                                           << QStringList{QStringLiteral("0,5"),
                                                          QString(),
                                                          QStringLiteral("02,25"),
                                                          QStringLiteral("98,90"),
                                                          QString(),
                                                          QString(),
                                                          QString(),
                                                          QString()};
    QTest::newRow("three digits") << QStringList{QStringLiteral("99,95")} + QStringList(7) << 20
                                  << QStringList{QStringLiteral("100,55")} + QStringList(7);
}

void TestLabels::rowShift()
{
    QFETCH(QStringList, before);
    QFETCH(int, position);
    QFETCH(QStringList, after);

    LabelParameters p;
    for (int k = 0; k < kLabelRows; ++k)
        p.topMargins[size_t(k)] = before.at(k);
    QCOMPARE(p.rowShift, 14);
    ShiftRows(p, position);
    QCOMPARE(QStringList(p.topMargins.begin(), p.topMargins.end()), after);
    QCOMPARE(p.rowShift, position);

    // Back to 14 restores every row that moved.
    ShiftRows(p, 14);
    for (int k = 0; k < kLabelRows; ++k)
        if (after.at(k) != before.at(k))
            QCOMPARE(*MarginCentimetres(p.topMargins[size_t(k)]), *MarginCentimetres(before.at(k)));
}

void TestLabels::rangeCorrection_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("live");
    QTest::addColumn<QString>("fromAfter");
    QTest::addColumn<QString>("toAfter");

    QTest::newRow("0 to 99999") << QStringLiteral("0") << QStringLiteral("99999") << 250 << QStringLiteral("1")
                                << QStringLiteral("250");
    QTest::newRow("7 to 3") << QStringLiteral("7") << QStringLiteral("3") << 250 << QStringLiteral("1")
                            << QStringLiteral("3");
    QTest::newRow("empty boxes") << QString() << QString() << 250 << QStringLiteral("1") << QStringLiteral("250");
    QTest::newRow("within") << QStringLiteral("02") << QStringLiteral("10") << 250 << QStringLiteral("02")
                            << QStringLiteral("10");
    QTest::newRow("end beyond") << QStringLiteral("5") << QStringLiteral("300") << 250 << QStringLiteral("5")
                                << QStringLiteral("250");
    QTest::newRow("start beyond the end")
        << QStringLiteral("300") << QStringLiteral("400") << 250 << QStringLiteral("300") << QStringLiteral("250");
    QTest::newRow("start beyond 16 bits")
        << QStringLiteral("32768") << QStringLiteral("5") << 250 << QStringLiteral("1") << QStringLiteral("5");
    QTest::newRow("empty database") << QStringLiteral("1") << QStringLiteral("0") << 0 << QStringLiteral("1")
                                    << QStringLiteral("0");
}

void TestLabels::rangeCorrection()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, live);
    QFETCH(QString, fromAfter);
    QFETCH(QString, toAfter);

    LabelParameters p;
    p.from = from;
    p.to = to;
    const LabelRange r = CorrectLabelRange(p, live);
    QCOMPARE(p.from, fromAfter);
    QCOMPARE(p.to, toAfter);
    QCOMPARE(r.from, fromAfter.toInt());
    QCOMPARE(r.to, toAfter.toInt());
}

void TestLabels::positionsOfTheDefaults()
{
    const LabelParameters p = LabelParameters::Defaults();
    const LabelPositions pos = ComputeLabelPositions(p, 10, 284, 284);
    QVERIFY(pos.usable());
    QCOMPARE(pos.linePitch, 220);
    QCOMPARE(int(pos.slots.size()), 14);

    // Row by row, left column first. 5,5 cm is 3118.5 twips: the half goes
    // to the even neighbour (2834.5 → 2834); 0,7 cm is 396.9 (→ 113).
    const int rows[] = {510, 2834, 5159, 7484, 9809, 12133, 14458};
    for (int slot = 0; slot < 14; ++slot)
        for (int l = 0; l < kLinesPerLabel; ++l)
            QCOMPARE(pos.slots[size_t(slot)][size_t(l)],
                     (LinePosition{rows[slot / 2] + l * 220, slot % 2 ? 5953 : 113}));

    const QStringList entries = pos.entries();
    QCOMPARE(entries.size(), 14 * 8);
    QCOMPARE(entries.at(0), QStringLiteral(" 510\t 113"));
    QCOMPARE(entries.at(8 + 7), QStringLiteral(" 2050\t 5953"));

    // Negative positions are written with their sign; 9.75 pt gives a pitch
    // of 214.5, which goes to 214.
    const LabelPositions edge = ComputeLabelPositions(Rows({QStringLiteral("0")}, {QStringLiteral("0")}), 9.75, 284,
                                                      284);
    QCOMPARE(edge.linePitch, 214);
    QCOMPARE(edge.entries().at(0), QStringLiteral("-284\t-284"));
    QCOMPARE(edge.entries().at(1), QStringLiteral("-70\t-284"));
}

void TestLabels::positionProblems_data()
{
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("problem");

    using P = LabelPositions::Problem;
    QTest::newRow("no top margin") << QStringList() << QStringList{QStringLiteral("00,70")} << int(P::NoSlot);
    QTest::newRow("no left margin") << QStringList{QStringLiteral("01,40")} << QStringList{QString(), QString()}
                                    << int(P::NoSlot);
    // Line 8 of a label at 55 cm lies at 32441 twips, at 56 cm at 33008.
    QTest::newRow("55 cm fits") << QStringList{QStringLiteral("55")} << QStringList{QStringLiteral("1")}
                                << int(P::None);
    QTest::newRow("56 cm does not") << QStringList{QStringLiteral("01,40"), QStringLiteral("56")}
                                    << QStringList{QStringLiteral("1")} << int(P::OutOfRange);
    QTest::newRow("left margin too large")
        << QStringList{QStringLiteral("01,40")} << QStringList{QStringLiteral("1"), QStringLiteral("999999")}
        << int(P::OutOfRange);
}

void TestLabels::positionProblems()
{
    QFETCH(QStringList, top);
    QFETCH(QStringList, left);
    QFETCH(int, problem);
    const LabelPositions pos = ComputeLabelPositions(Rows(top, left), 10, 284, 284);
    QCOMPARE(int(pos.problem), problem);
    QCOMPARE(pos.slots.empty(), problem != 0);
}

void TestLabels::labelLines_data()
{
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QStringList>("lines");

    const auto seg = [](AdrSeg s, const char* text) { return std::pair{s, QString::fromUtf8(text)}; };
    QTest::newRow("worked example, person")
        << Segments({seg(AdrSeg::Titel, "Herrn Dr."), seg(AdrSeg::Vorname, "Hans"), seg(AdrSeg::Nachname, "Meier"),
                     seg(AdrSeg::Strasse, "Hauptstr. 1"), seg(AdrSeg::Plz, "12345"), seg(AdrSeg::Ort, "Musterstadt")})
        << QStringList{QStringLiteral("Herrn"),
                       QStringLiteral("Dr. Hans Meier"),
                       QStringLiteral("Hauptstr. 1"),
                       M,
                       QStringLiteral("12345 Musterstadt"),
                       {},
                       {},
                       {}};
    QTest::newRow("worked example, firm")
        << Segments({seg(AdrSeg::Titel, "Herrn Dr."), seg(AdrSeg::Vorname, "Hans"), seg(AdrSeg::Nachname, "Meier"),
                     seg(AdrSeg::Firma1, "Muster GmbH"), seg(AdrSeg::Strasse, "Hauptstr. 1"), seg(AdrSeg::Plz, "12345"),
                     seg(AdrSeg::Ort, "Musterstadt")})
        << QStringList{QStringLiteral("Muster GmbH"),
                       QStringLiteral("Herrn Dr. Hans Meier"),
                       QStringLiteral("Hauptstr. 1"),
                       M,
                       QStringLiteral("12345 Musterstadt"),
                       {},
                       {},
                       {}};
    QTest::newRow("all eight lines") << Segments({seg(AdrSeg::Titel, "Frau"), seg(AdrSeg::Nachname, "Weiß"),
                                                  seg(AdrSeg::Firma1, "A"), seg(AdrSeg::Firma2, "B"),
                                                  seg(AdrSeg::Firma3, "C"), seg(AdrSeg::Strasse, "Ring 3"),
                                                  seg(AdrSeg::Plz, "80331"), seg(AdrSeg::Ort, "München"),
                                                  seg(AdrSeg::Land, "D")})
                                     << QStringList{QStringLiteral("A"),
                                                    QStringLiteral("B"),
                                                    QStringLiteral("C"),
                                                    QStringLiteral("Frau Weiß"),
                                                    QStringLiteral("Ring 3"),
                                                    M,
                                                    QStringLiteral("80331 München"),
                                                    QStringLiteral("D")};
    QTest::newRow("Postfach before Straße, title without form of address")
        << Segments({seg(AdrSeg::Titel, "Dr."), seg(AdrSeg::Nachname, "Kurz"), seg(AdrSeg::Strasse, "Weg 1"),
                     seg(AdrSeg::Postfach, "Postfach 12"), seg(AdrSeg::Ort, "Köln")})
        << QStringList{
               QStringLiteral("Dr. Kurz"), QStringLiteral("Postfach 12"), M, QStringLiteral("Köln"), {}, {}, {}, {}};
    QTest::newRow("empty postcode line keeps its place")
        << Segments({seg(AdrSeg::Titel, "familie"), seg(AdrSeg::Nachname, "Roth"), seg(AdrSeg::Land, "CH")})
        << QStringList{QStringLiteral("Familie"), QStringLiteral("Roth"), M, {}, QStringLiteral("CH"), {}, {}, {}};
    QTest::newRow("form of address alone, blanks and NUL")
        << QStringList{QStringLiteral("  Frau "),
                       {},
                       QString(3, QChar(0)) + QStringLiteral("Ott"),
                       {},
                       {},
                       {},
                       {},
                       {},
                       {},
                       QStringLiteral(" 50667")} +
               QStringList(5)
        << QStringList{QStringLiteral("Frau"), QStringLiteral("Ott"), M, QStringLiteral("50667"), {}, {}, {}, {}};
    QTest::newRow("nothing") << Segments({}) << QStringList{M, {}, {}, {}, {}, {}, {}, {}};
}

void TestLabels::labelLines()
{
    QFETCH(QStringList, segments);
    QFETCH(QStringList, lines);
    QCOMPARE(Lines(BuildLabelLines(Record(segments))), lines);
}

void TestLabels::pairText()
{
    const LabelLines meier = BuildLabelLines(Meier(false));
    const LabelLines weiss = BuildLabelLines(Weiss());
    // Meier's marker stands beside Weiß's street: a line break, a TAB and
    // the street; Weiß's marker beside Meier's town leaves a TAB and an
    // empty line.
    QCOMPARE(LabelPairText(meier, weiss), QStringLiteral("Herrn\tMuster GmbH\r\n"
                                                         "Dr. Hans Meier\tAbt. Einkauf\r\n"
                                                         "Hauptstr. 1\tFrau Anna Weiß\r\n"
                                                         "\r\n\tRing 3\r\n"
                                                         "12345 Musterstadt\t\r\n\r\n"
                                                         "\t80331 München\r\n"
                                                         "\tDeutschland\r\n"
                                                         "\r\n"));
    QCOMPARE(LabelPairText(meier, LabelLines{}),
             QStringLiteral("Herrn\r\nDr. Hans Meier\r\nHauptstr. 1\r\n12345 Musterstadt\r\n\r\n"));
    // Blanks around a line are dropped; an all-empty pair gives nothing,
    // in the file a single CR LF.
    QCOMPARE(LabelPairText(Label({QStringLiteral("  A "), M}), Label({{}, QStringLiteral(" B")})),
             QStringLiteral("A\r\n\r\n\tB\r\n\r\n"));
    const LabelLines nothing = BuildLabelLines(AddressRecord());
    QCOMPARE(LabelPairText(nothing, LabelLines{}), QString());
    QCOMPARE(LabelFileBlock(nothing, LabelLines{}), QStringLiteral("\r\n"));
}

void TestLabels::slotsFillPageAfterPage_data()
{
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pages");

    const LabelParameters d = LabelParameters::Defaults();
    const QStringList defaultTop(d.topMargins.begin(), d.topMargins.end());
    const QStringList defaultLeft(d.leftMargins.begin(), d.leftMargins.end());
    QTest::newRow("rows I-III, left column, five")
        << QStringList{QStringLiteral("01,40"), QStringLiteral("05,50"), QStringLiteral("09,60")}
        << QStringList{QStringLiteral("00,70")} << 5 << 2;
    QTest::newRow("defaults, fourteen") << defaultTop << defaultLeft << 14 << 1;
    QTest::newRow("defaults, fifteen") << defaultTop << defaultLeft << 15 << 2;
    QTest::newRow("defaults, two full pages") << defaultTop << defaultLeft << 28 << 2;
    QTest::newRow("right column only, odd count") << QStringList{QStringLiteral("01,40"), QStringLiteral("05,50")}
                                                  << QStringList{QString(), QStringLiteral("11,00")} << 3 << 2;
}

void TestLabels::slotsFillPageAfterPage()
{
    QFETCH(QStringList, top);
    QFETCH(QStringList, left);
    QFETCH(int, count);
    QFETCH(int, pages);

    StoreEnv env;
    env.start(Numbered(count));
    LabelParameters p = Rows(top, left);
    PrintFont font;
    font.name = QStringLiteral("Courier New");
    font.size = 12;
    p.font = font;
    QList<int> progress;
    const LabelRunEnv run{env.db,
                          AskThrough(env.prompter),
                          kCaption,
                          [&](int position, int from, int to) {
                              QCOMPARE(from, 1);
                              QCOMPARE(to, count);
                              progress << position;
                          },
                          {}};

    RecordingSurface surface; // offsets 284 and 284
    const LabelRunResult r = Shown(env.prompter, PrintLabels(surface, Started(p, env.db), run));
    QCOMPARE(r.status, LabelRunResult::Status::Done);
    QCOMPARE(r.labels, count);
    QCOMPARE(p.to, QString::number(count));

    const LabelPositions pos = ComputeLabelPositions(p, 12, 284, 284);
    const int perPage = int(pos.slots.size());
    for (int k = 1; k <= count; ++k) {
        const std::optional<Placed> at = PlacedLabel(surface, k);
        QVERIFY(at);
        const LabelSlot& slot = pos.slots[size_t((k - 1) % perPage)];
        QCOMPARE(at->page, (k - 1) / perPage + 1);
        QCOMPARE(at->x, double(slot[0].x));
        QCOMPARE(at->y, double(slot[0].y));
        // The marker keeps line 2 free: the town is on line 3.
        const RecordingSurface::Text* town = surface.find(QStringLiteral("10000 Ort%1").arg(k));
        QCOMPARE(town->y, double(slot[2].y));
        QCOMPARE(town->font, font);
    }
    QCOMPARE(surface.texts.size(), 2 * count);
    QCOMPARE(surface.pageCount(), pages); // no empty page after the last
    QVERIFY(surface.ended);
    QCOMPARE(progress.size(), count);
    QCOMPARE(progress.last(), count);

    // Each page begins with Times New Roman, then Arial, then the label font.
    int primes = 0;
    for (qsizetype k = 0; k + 2 < surface.fonts.size(); ++k)
        if (surface.fonts.at(k).name == QStringLiteral("Times New Roman")) {
            ++primes;
            QCOMPARE(surface.fonts.at(k + 1).name, QStringLiteral("Arial"));
            QCOMPARE(surface.fonts.at(k + 2), font);
        }
    QCOMPARE(primes, pages);
}

void TestLabels::threeRowsToPdf()
{
    StoreEnv env;
    env.start(Numbered(5));
    LabelParameters p = Rows({QStringLiteral("01,40"), QStringLiteral("05,50"), QStringLiteral("09,60")},
                             {QStringLiteral("00,70")});
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    const QString pdf = env.path(QStringLiteral("etiketten.pdf"));
    LabelRunResult r;
    QCOMPARE(PdfFile(pdf).print([&](PrintSurface& s) {
        r = Shown(env.prompter, PrintLabels(s, Started(p, env.db), run));
        return r.outcome();
    }),
             PdfFile::Status::Written);
    QCOMPARE(r.labels, 5);

    const QHash<QString, QList<PdfPlace>> words = PdfWordPlaces(pdf);
    const int slotOf[] = {0, 1, 2, 0, 1};
    const double tops[] = {1.4, 5.5, 9.6};
    for (int k = 1; k <= 5; ++k) {
        const QList<PdfPlace> found = words.value(QStringLiteral("Etikett%1").arg(k));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).page, k <= 3 ? 1 : 2);
        const double y = (tops[slotOf[k - 1]] * 567 - PrintOffsetY) / 20;
        const double x = (0.7 * 567 - PrintOffsetX) / 20;
        QVERIFY2(std::abs(found.at(0).topLeft.y() - y) <= 1,
                 qPrintable(QStringLiteral("y %1, slot at %2").arg(found.at(0).topLeft.y()).arg(y)));
        QVERIFY2(std::abs(found.at(0).topLeft.x() - x) <= 1,
                 qPrintable(QStringLiteral("x %1, slot at %2").arg(found.at(0).topLeft.x()).arg(x)));
    }
    int lastPage = 0;
    for (const QList<PdfPlace>& places : words)
        for (const PdfPlace& place : places)
            lastPage = std::max(lastPage, place.page);
    QCOMPARE(lastPage, 2);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(60000));
    QVERIFY(
        QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
}

void TestLabels::startLabelAndPaper_data()
{
    QTest::addColumn<Paper>("paper");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("cell"); // where the first address goes, from 1
    QTest::addColumn<QSizeF>("page"); // points

    QTest::newRow("A4, label 5") << Paper::A4 << QStringLiteral("5") << 5 << QSizeF(595, 842);
    QTest::newRow("Letter, label 5") << Paper::Letter << QStringLiteral("5") << 5 << QSizeF(612, 792);
    QTest::newRow("Letter, label 14") << Paper::Letter << QStringLiteral("14") << 14 << QSizeF(612, 792);
    QTest::newRow("beyond the sheet: label 1") << Paper::A4 << QStringLiteral("15") << 1 << QSizeF(595, 842);
    QTest::newRow("empty: label 1") << Paper::A4 << QString() << 1 << QSizeF(595, 842);
}

// The 2 × 7 sheet of the defaults, started at a label of its first sheet:
// the labels before it stay empty, the sheet after it is full, and the PDF
// has the paper's size with the margins from its edges.
void TestLabels::startLabelAndPaper()
{
    QFETCH(Paper, paper);
    QFETCH(QString, first);
    QFETCH(int, cell);
    QFETCH(QSizeF, page);
    StoreEnv env;
    env.start(Numbered(16));
    LabelParameters p = LabelParameters::Defaults();
    p.from = QStringLiteral("1");
    p.to = QStringLiteral("16");
    p.paper = paper;
    p.firstLabel = first;
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    const QString pdf = env.path(QStringLiteral("etiketten.pdf"));
    PdfFile file(pdf);
    file.setPaper(PaperMillimetres(paper), QMarginsF());
    QCOMPARE(file.print([&](PrintSurface& s) {
        return Shown(env.prompter, PrintLabels(s, Started(p, env.db), run)).outcome();
    }),
             PdfFile::Status::Written);
    const QList<QSizeF> sizes = PdfPageSizes(pdf);
    QVERIFY(!sizes.isEmpty());
    for (const QSizeF& size : sizes)
        QCOMPARE(size, page);
    // A PDF's printable area is its whole sheet: the positions are the
    // margins themselves.
    QCOMPARE(PrintOffsetX, qint16(paper == Paper::A4 ? 4 : 0));
    const QHash<QString, QList<PdfPlace>> words = PdfWordPlaces(pdf);
    const double tops[] = {1.4, 5.5, 9.6, 13.7, 17.8, 21.9, 26.0};
    const double lefts[] = {0.7, 11.0};
    for (int k = 1; k <= 16; ++k) {
        const QList<PdfPlace> found = words.value(QStringLiteral("Etikett%1").arg(k));
        QCOMPARE(found.size(), 1);
        const int slot = (cell - 1 + k - 1) % 14;
        QCOMPARE(found.at(0).page, (cell - 1 + k - 1) / 14 + 1);
        const double y = (tops[slot / 2] * 567 - PrintOffsetY) / 20;
        const double x = (lefts[slot % 2] * 567 - PrintOffsetX) / 20;
        QVERIFY2(std::abs(found.at(0).topLeft.y() - y) <= 1 && std::abs(found.at(0).topLeft.x() - x) <= 1,
                 qPrintable(QStringLiteral("Etikett%1 at %2, %3; cell %4 at %5, %6")
                                .arg(k)
                                .arg(found.at(0).topLeft.x())
                                .arg(found.at(0).topLeft.y())
                                .arg(slot + 1)
                                .arg(x)
                                .arg(y)));
    }
}

void TestLabels::unreadableAddressIsSkipped()
{
    StoreEnv env;
    env.start(Numbered(3));
    QCOMPARE(env.db.liveCount, 3);
    // Position 2 names record 9, which the data file does not have (a
    // loaded index never does: it is checked; a read can still fail).
    env.db.indexTable[2].recordNumber = 9;
    env.db.currentPosition = 3;
    env.db.ShowRecord();
    env.db.setSegmentText(int(AdrSeg::Vorname), QStringLiteral("ungespeichert"));
    const AddressRecord shown = env.db.currentRecord;

    LabelParameters p = LabelParameters::Defaults();
    p.from = QStringLiteral("1");
    p.to = QStringLiteral("3");
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    RecordingSurface surface;
    const LabelRunResult r = Shown(env.prompter, PrintLabels(surface, Started(p, env.db), run));
    QCOMPARE(r.status, LabelRunResult::Status::Done);
    QCOMPARE(r.labels, 2);
    QCOMPARE(r.skipped, 1);
    // No label for position 2, and no second label of address 1: address 3
    // becomes the right label beside it.
    QCOMPARE(surface.texts.size(), 4);
    const LabelPositions pos = ComputeLabelPositions(p, 10, 284, 284);
    QCOMPARE(PlacedLabel(surface, 1)->x, double(pos.slots[0][0].x));
    QCOMPARE(PlacedLabel(surface, 3)->x, double(pos.slots[1][0].x));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.messages.at(0).text,
             QStringLiteral("Eine Adresse konnte nicht gelesen werden.\r\nFür sie wurde kein Etikett erstellt."));
    QCOMPARE(env.prompter.messages.at(0).icon, MsgIcon::Information);
    QCOMPARE(env.prompter.messages.at(0).title, kCaption);
    QCOMPARE(SkippedAddressesText(4),
             QStringLiteral("4 Adressen konnten nicht gelesen werden.\r\nFür sie wurden keine Etiketten erstellt."));

    // The address shown and its unsaved edit are untouched.
    QCOMPARE(env.db.currentPosition, 3);
    QCOMPARE(env.db.currentRecord, shown);
    QCOMPARE(env.db.segmentText(int(AdrSeg::Vorname)), QStringLiteral("ungespeichert"));
    QVERIFY(env.db.recordChanged);
}

void TestLabels::refusedBeforeAnythingIsPrinted_data()
{
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("message");

    QTest::newRow("no top margin") << QStringList() << QStringList{QStringLiteral("00,70")}
                                   << QStringLiteral("Es ist kein Etikett festgelegt!\r\n"
                                                     "Geben Sie mindestens einen oberen und einen linken Rand an.");
    QTest::newRow("no left margin") << QStringList{QStringLiteral("01,40")} << QStringList()
                                    << QStringLiteral("Es ist kein Etikett festgelegt!\r\n"
                                                      "Geben Sie mindestens einen oberen und einen linken Rand an.");
    QTest::newRow("margin beyond 16-bit twips")
        << QStringList{QStringLiteral("01,40"), QStringLiteral("60")} << QStringList{QStringLiteral("00,70")}
        << QStringLiteral("Ein Rand ist zu groß!\r\n"
                          "Die Etiketten lägen weit außerhalb des Blattes.");
}

void TestLabels::refusedBeforeAnythingIsPrinted()
{
    QFETCH(QStringList, top);
    QFETCH(QStringList, left);
    QFETCH(QString, message);

    StoreEnv env;
    env.start(Numbered(3));
    LabelParameters p = Rows(top, left);
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    RecordingSurface surface;
    surface.fonts.clear();
    const LabelRunResult r = Shown(env.prompter, PrintLabels(surface, Started(p, env.db), run));
    QCOMPARE(r.status, LabelRunResult::Status::Refused);
    QCOMPARE(r.outcome(), PrintOutcome::NothingToPrint);
    QCOMPARE(surface.pageCount(), 0);
    QVERIFY(surface.fonts.isEmpty());
    QVERIFY(!surface.ended);
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.messages.at(0).text, message);
    QCOMPARE(env.prompter.messages.at(0).icon, MsgIcon::Critical);
    QCOMPARE(env.prompter.messages.at(0).title, kCaption);

    // A PDF of a refused run is not written at all.
    const QString pdf = env.path(QStringLiteral("etiketten.pdf"));
    QCOMPARE(PdfFile(pdf).print([&](PrintSurface& s) {
        return Shown(env.prompter, PrintLabels(s, Started(p, env.db), run)).outcome();
    }),
             PdfFile::Status::NothingToPrint);
    QVERIFY(!QFileInfo::exists(pdf));
}

void TestLabels::emptyRangePrintsNothing()
{
    StoreEnv env;
    env.start({});
    LabelParameters p = LabelParameters::Defaults();
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    RecordingSurface surface;
    const LabelRunResult r = Shown(env.prompter, PrintLabels(surface, Started(p, env.db), run));
    QCOMPARE(r.status, LabelRunResult::Status::Empty);
    QCOMPARE(surface.pageCount(), 0);
    QVERIFY(env.prompter.messages.isEmpty());
}

void TestLabels::cancelStopsBetweenAddresses()
{
    StoreEnv env;
    env.start(Numbered(6));
    LabelParameters p = LabelParameters::Defaults();
    p.to = QStringLiteral("6");
    QList<int> progress;
    const LabelRunEnv run{
        env.db, AskThrough(env.prompter), kCaption, [&](int position, int, int) { progress << position; }, {}};
    RecordingSurface surface;
    surface.cancelWhen = [](const RecordingSurface& s) { return s.find(QStringLiteral("Etikett4")) != nullptr; };
    const LabelRunResult r = Shown(env.prompter, PrintLabels(surface, Started(p, env.db), run));
    QCOMPARE(r.status, LabelRunResult::Status::Cancelled);
    QCOMPARE(r.outcome(), PrintOutcome::Cancelled);
    QCOMPARE(progress, (QList<int>{1, 2, 3, 4}));
    QVERIFY(!PlacedLabel(surface, 5));
    QVERIFY(!surface.ended);
}

void TestLabels::clipboardAndFileText()
{
    StoreEnv env;
    env.start({Meier(false), Weiss(), Meier(true)});
    const QString pair = LabelPairText(BuildLabelLines(Meier(false)), BuildLabelLines(Weiss()));
    const QString alone = QStringLiteral(
        "Muster GmbH\r\nHerrn Dr. Hans Meier\r\nHauptstr. 1\r\n12345 Musterstadt\r\n\r\n");

    LabelParameters p = LabelParameters::Defaults();
    p.output = LabelOutput::Clipboard;
    p.from = QStringLiteral("0");
    p.to = QStringLiteral("99999");
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    const LabelRunResult text = Shown(env.prompter, LabelsToText(Started(p, env.db), run));
    QCOMPARE(text.status, LabelRunResult::Status::Done);
    QCOMPARE(text.text, pair + alone);
    QCOMPARE(p.from, QStringLiteral("1"));
    QCOMPARE(p.to, QStringLiteral("3"));

    // The file: beside the data file, every block followed by one more CR LF,
    // in Windows-1252.
    const QString eti = env.path(QStringLiteral("KUNDEN.ETI"));
    QCOMPARE(LabelFilePath(env.db), eti);
    QCOMPARE(LabelFileOptionCaption(QStringLiteral("KUNDEN.WDB")), QStringLiteral("-> KUNDEN.ETI"));
    QCOMPARE(LabelFileOptionCaption(QStringLiteral("ADR.ALT.WDB")), QStringLiteral("-> ADR.ALT.ETI"));
    p.output = LabelOutput::File;
    const LabelRunResult file = Shown(env.prompter, WriteLabelFile(Started(p, env.db), run));
    QCOMPARE(file.status, LabelRunResult::Status::Done);
    const QByteArray bytes = Read(eti);
    QCOMPARE(bytes, (pair + QStringLiteral("\r\n") + alone + QStringLiteral("\r\n")).toLatin1());
    QVERIFY(bytes.contains("Wei\xDF"));
    QVERIFY(env.prompter.messages.isEmpty());
    // Only the data file and the label file are in the folder.
    QCOMPARE(QDir(env.dir.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("KUNDEN.ETI"), QStringLiteral("KUNDEN.WDB")}));
}

void TestLabels::existingFileAnsweredNoIsKept()
{
    StoreEnv env;
    env.start(Numbered(3));
    const QString eti = env.path(QStringLiteral("KUNDEN.ETI"));
    QVERIFY(Write(eti, "alte Etiketten\r\n"));
    SetFileAttributes(eti, kAttrReadOnly);
    LabelParameters p = LabelParameters::Defaults();
    p.output = LabelOutput::File;
    env.prompter.answers.enqueue(MsgAnswer::No);
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    QCOMPARE(Shown(env.prompter, WriteLabelFile(Started(p, env.db), run)).status, LabelRunResult::Status::Declined);
    QCOMPARE(Read(eti), QByteArray("alte Etiketten\r\n"));
    QCOMPARE(GetFileAttributes(eti), kAttrReadOnly);
    QCOMPARE(env.prompter.messages.size(), 1);
    const ShownMessage& q = env.prompter.messages.at(0);
    QCOMPARE(q.text, QStringLiteral("Die Datei ist schon vorhanden!\r\nMöchten Sie diese überschreiben?"));
    QCOMPARE(q.buttons, MsgButtons::YesNo);
    QCOMPARE(q.icon, MsgIcon::Question);
    QCOMPARE(q.title, QStringLiteral("Meldung"));
    QCOMPARE(QDir(env.dir.path()).entryList(QDir::Files).size(), 2);
}

void TestLabels::existingFileInUseIsKept()
{
    StoreEnv env;
    env.start(Numbered(3));
    const QString eti = env.path(QStringLiteral("KUNDEN.ETI"));
    QVERIFY(Write(eti, "alt"));
    LockedFile holder = LockedFile::Open(eti); // another program has it open
    QVERIFY(holder.isOpen());
    LabelParameters p = LabelParameters::Defaults();
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    QCOMPARE(Shown(env.prompter, WriteLabelFile(Started(p, env.db), run)).status, LabelRunResult::Status::Declined);
    QCOMPARE(env.prompter.messages.size(), 2);
    QVERIFY(env.prompter.messages.at(1).text.endsWith(QStringLiteral("\r\nwird bereits bearbeitet!")));
    holder.close();
    QCOMPARE(Read(eti), QByteArray("alt"));
}

void TestLabels::readOnlyFileReplacedOnYes()
{
    StoreEnv env;
    env.start(Numbered(2));
    const QString eti = env.path(QStringLiteral("KUNDEN.ETI"));
    QVERIFY(Write(eti, QByteArray(5000, 'x')));
    SetFileAttributes(eti, kAttrReadOnly);
    LabelParameters p = LabelParameters::Defaults();
    env.prompter.answers.enqueue(MsgAnswer::Yes);
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    QCOMPARE(Shown(env.prompter, WriteLabelFile(Started(p, env.db), run)).status, LabelRunResult::Status::Done);
    // Two markers side by side are kept as a line of their own: CR LF, TAB, CR LF.
    QCOMPARE(Read(eti), QByteArray("Etikett1\tEtikett2\r\n\r\n\t\r\n\r\n10000 Ort1\t10000 Ort2\r\n\r\n\r\n"));
    QCOMPARE(GetFileAttributes(eti), kAttrArchive);
    QCOMPARE(env.prompter.messages.size(), 1);
}

void TestLabels::writeProtectedFolderIsRefused()
{
    REQUIRE_WRITE_BITS();
    StoreEnv env;
    env.start(Numbered(2));
    const QString eti = env.path(QStringLiteral("KUNDEN.ETI"));
    QVERIFY(Write(eti, "alt"));
    QVERIFY(::chmod(QFile::encodeName(env.dir.path()).constData(), 0555) == 0);
    LabelParameters p = LabelParameters::Defaults();
    p.from = QStringLiteral("7");
    p.to = QStringLiteral("3");
    const LabelRunEnv run{env.db, AskThrough(env.prompter), kCaption, {}, {}};
    const LabelRunResult r = Shown(env.prompter, WriteLabelFile(Started(p, env.db), run));
    ::chmod(QFile::encodeName(env.dir.path()).constData(), 0755);
    QCOMPARE(r.status, LabelRunResult::Status::Refused);
    QCOMPARE(p.from, QStringLiteral("1")); // the range is corrected first
    QCOMPARE(env.prompter.messages.size(), 1);
    const ShownMessage& m = env.prompter.messages.at(0);
    QCOMPARE(m.text, QStringLiteral("Achtung!\r\nDas Speichermedium ist schreibgeschützt!\r\n"
                                    "Die Daten können nicht gespeichert werden."));
    QCOMPARE(m.icon, MsgIcon::Critical);
    QCOMPARE(m.title, kCaption);
    QCOMPARE(Read(eti), QByteArray("alt"));
}

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
