// The report engine's core: the template block, the texts of the temporary
// database, its builds over real databases in temp folders (and a disk
// filled for real), and the six label sheets and the report rendered into
// PDF files read back with pdftotext.

#include "DbEngine.h"
#include "PdfFile.h"
#include "PdfWords.h"
#include "ReportData.h"
#include "ReportTemplate.h"
#include "SmallDisk.h"
#include "StoreFixture.h"

#include "FileHelpers.h"

#include <QDir>
#include <QTest>

using namespace TestFiles;

Q_DECLARE_METATYPE(AddressRecord)

Q_DECLARE_METATYPE(Paper)

namespace {

constexpr double kTwipsPerMm = 56.7;

AddressRecord Rec(std::initializer_list<std::pair<AdrSeg, QString>> set)
{
    return Record(Segments(set));
}

AddressRecord Meier(const QString& titel, const QString& firma = QString())
{
    return Rec({{AdrSeg::Titel, titel},
                {AdrSeg::Vorname, QStringLiteral("Hans")},
                {AdrSeg::Nachname, QStringLiteral("Meier")},
                {AdrSeg::Firma1, firma},
                {AdrSeg::Strasse, QStringLiteral("Hauptstr. 1")},
                {AdrSeg::Plz, QStringLiteral("12345")},
                {AdrSeg::Ort, QStringLiteral("Musterstadt")}});
}

// Every row of a table of the temporary database, its fields by position.
QList<QStringList> Rows(const QString& path, const QString& table)
{
    QList<QStringList> rows;
    std::unique_ptr<DbDatabase> db;
    std::unique_ptr<DbTable> t;
    if (DefaultDbEngine().openDatabase(path, DbOpenOptions{false, true, QString()}, db) ||
        db->openTable(table, TableAccess::ReadOnly, t))
        return rows;
    for (; !t->atEnd(); t->moveNext()) {
        QStringList row;
        for (int f = 0; f < t->fieldCount(); ++f)
            row << t->value(f).toString();
        rows << row;
    }
    return rows;
}

// A database with addresses named "Name01" … and a temp folder of its own.
struct ReportEnv : StoreEnv {
    QTemporaryDir temp;
    QString folder() const { return temp.path() + QLatin1Char('/'); }
    QString mdb() const { return ReportWorkFile(folder(), QStringLiteral(".MDB")); }
    ReportBuildEnv build()
    {
        return ReportBuildEnv{db, folder(), [this](const QString& t) { shown << t; }};
    }
    QStringList shown;
};

std::vector<AddressRecord> Named(int count)
{
    std::vector<AddressRecord> records;
    for (int i = 1; i <= count; ++i)
        records.push_back(Rec({{AdrSeg::Titel, QStringLiteral("Herrn")},
                               {AdrSeg::Vorname, QStringLiteral("Hans")},
                               {AdrSeg::Nachname, QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0'))},
                               {AdrSeg::Strasse, QStringLiteral("Weg %1").arg(i)},
                               {AdrSeg::Plz, QStringLiteral("12345")},
                               {AdrSeg::Ort, QStringLiteral("Musterstadt")}}));
    return records;
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templateBlock_data();
    void templateBlock();
    void damagedPiecesAreRefused();
    void recipient_data();
    void recipient();
    void labelAddress_data();
    void labelAddress();
    void reportTexts();
    void labelBuildTakesTheRange();
    void reportListsEveryLiveAddressInBrowseOrder();
    void fullSegmentsAreStoredWhole();
    void failedBuildLeavesNoDatabase();
    void reportNeedsFreeSpace();
    void labelBuildNeedsFreeSpace();
    void labelSheetsInPdf_data();
    void labelSheetsInPdf();
    void recipientLinesInPdf();
    void reportInPdf();
};

// The block: 8425 bytes, the report at 0 and label template k at 2017 + k × 1068.
void TestReport::templateBlock_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    QTest::addColumn<double>("fontSize");
    QTest::newRow("2 x 7") << 0 << 2 << 7 << 105.0 << 41.0 << 10.0;
    QTest::newRow("3 x 7") << 1 << 3 << 7 << 70.0 << 41.0 << 10.0;
    QTest::newRow("2 x 8") << 2 << 2 << 8 << 105.0 << 35.0 << 9.0;
    QTest::newRow("3 x 8") << 3 << 3 << 8 << 70.0 << 35.0 << 9.0;
    // Ten rows of the sheets sold as "30 mm" are 29.7 mm: they fill A4 exactly.
    QTest::newRow("3 x 10") << 4 << 3 << 10 << 70.0 << 29.7 << 8.0;
    QTest::newRow("4 x 10") << 5 << 4 << 10 << 52.5 << 29.7 << 8.0;
}

void TestReport::templateBlock()
{
    QFETCH(int, k);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    QFETCH(double, fontSize);
    const QByteArray block = TemplateBlock();
    QCOMPARE(block.size(), 8425);
    QCOMPARE(LabelPiece(k), block.mid(2017 + k * 1068, 1068));
    QCOMPARE(ReportPiece(), block.left(2017));
    const std::optional<ReportTemplate> t = ParseReportTemplate(LabelPiece(k));
    QVERIFY(t);
    QCOMPARE(t->kind, ReportTemplate::Kind::Labels);
    QCOMPARE(t->table, QStringLiteral("Etiketten"));
    QCOMPARE(t->font.name, QStringLiteral("Arial"));
    QCOMPARE(t->font.size, fontSize);
    QCOMPARE(t->fields.size(), 2);
    QCOMPARE(t->fields[0].name, QStringLiteral("Empfaenger"));
    QCOMPARE(t->fields[1].name, QStringLiteral("Anschrift"));
    QCOMPARE(t->columns, columns);
    QCOMPARE(t->rows, rows);
    QVERIFY(qAbs(t->labelWidth - widthMm * kTwipsPerMm) < 2);
    QVERIFY(qAbs(t->labelHeight - heightMm * kTwipsPerMm) < 2);
    QCOMPARE(t->pageWidth, 11907);
    QCOMPARE(t->pageHeight, 16840);
    // The sheet lies on the page, centred.
    QVERIFY(t->leftMargin >= 0 && t->leftMargin + columns * t->pitchX <= 11907);
    QVERIFY(t->topMargin >= 0 && t->topMargin + rows * t->pitchY <= 16840);
    QVERIFY(qAbs(2 * t->topMargin + rows * t->pitchY - 16840) <= 1);

    const std::optional<ReportTemplate> report = ParseReportTemplate(ReportPiece());
    QVERIFY(report);
    QCOMPARE(report->kind, ReportTemplate::Kind::List);
    QCOMPARE(report->table, QStringLiteral("Adressen"));
    QCOMPARE(report->font.name, QStringLiteral("Arial"));
    QCOMPARE(report->fields[0].name, QStringLiteral("Anschrift"));
    QCOMPARE(report->fields[1].name, QStringLiteral("Person"));
}

void TestReport::damagedPiecesAreRefused()
{
    const QByteArray good = LabelPiece(0);
    QByteArray magic = good;
    magic[0] = 'X';
    QByteArray kind = good;
    kind[5] = 'Q';
    QByteArray noFields = good;
    noFields[62] = 0;
    QByteArray offPage = good;
    offPage[320] = 9; // nine columns of 105 mm
    for (const QByteArray& bad : {magic, kind, noFields, offPage, good.left(1067), good + '\0', QByteArray()})
        QVERIFY(!ParseReportTemplate(bad));
}

// "Empfaenger": company lines, a form of address on its own line, the drop rule.
void TestReport::recipient_data()
{
    QTest::addColumn<AddressRecord>("record");
    QTest::addColumn<QString>("expected");
    QTest::newRow("company") << Meier(QStringLiteral("Herrn Dr."), QStringLiteral("Muster GmbH"))
                             << QStringLiteral("Muster GmbH\rHerrn Dr. Hans Meier");
    QTest::newRow("no company") << Meier(QStringLiteral("Herrn Dr.")) << QStringLiteral("Herrn\r\nDr. Hans Meier");
    QTest::newRow("title without form of address")
        << Meier(QStringLiteral("Dr.")) << QStringLiteral("\r\rDr. Hans Meier");
    QTest::newRow("Familie") << Rec({{AdrSeg::Titel, QStringLiteral("Familie")},
                                     {AdrSeg::Nachname, QStringLiteral("Meier")}})
                             << QStringLiteral("Familie\r\nMeier");
    QTest::newRow("three company lines") << Rec({{AdrSeg::Firma1, QStringLiteral("A")},
                                                 {AdrSeg::Firma2, QString()},
                                                 {AdrSeg::Firma3, QStringLiteral("C")},
                                                 {AdrSeg::Nachname, QStringLiteral("Meier")}})
                                         << QStringLiteral("A\rC\rMeier");
    QTest::newRow("company only") << Rec({{AdrSeg::Firma1, QStringLiteral("Muster GmbH")}})
                                  << QStringLiteral("Muster GmbH");
    QTest::newRow("nothing") << Rec({}) << QStringLiteral("\r");
    // Title, first and last name with their blanks: 37 keep the first name, 38 drop it.
    QTest::newRow("37 characters") << Rec({{AdrSeg::Firma1, QStringLiteral("F")},
                                           {AdrSeg::Titel, QStringLiteral("Herrn Prof. Dr.")},
                                           {AdrSeg::Vorname, QStringLiteral("Hans-Peter")},
                                           {AdrSeg::Nachname, QStringLiteral("Meierlings")}})
                                   << QStringLiteral("F\rHerrn Prof. Dr. Hans-Peter Meierlings");
    QTest::newRow("38 characters") << Rec({{AdrSeg::Firma1, QStringLiteral("F")},
                                           {AdrSeg::Titel, QStringLiteral("Herrn Prof. Dr.")},
                                           {AdrSeg::Vorname, QStringLiteral("Hans-Peter")},
                                           {AdrSeg::Nachname, QStringLiteral("Meierlinger")}})
                                   << QStringLiteral("F\rHerrn Prof. Dr. Meierlinger");
    QTest::newRow("long title, short names keep the first name")
        << Rec({{AdrSeg::Firma1, QStringLiteral("F")},
                {AdrSeg::Titel, QStringLiteral("Herrn Prof. Dr. Dr.")},
                {AdrSeg::Vorname, QStringLiteral("Jo")},
                {AdrSeg::Nachname, QStringLiteral("Li")}})
        << QStringLiteral("F\rHerrn Prof. Dr. Dr. Jo Li");
}

void TestReport::recipient()
{
    QFETCH(AddressRecord, record);
    QFETCH(QString, expected);
    const QString text = LabelRecipientText(record);
    QCOMPARE(text, expected);
    QVERIFY(text.size() <= kRecipientFieldSize);
}

void TestReport::labelAddress_data()
{
    QTest::addColumn<AddressRecord>("record");
    QTest::addColumn<QString>("expected");
    QTest::newRow("street") << Meier(QString()) << QStringLiteral("Hauptstr. 1\r\r12345 Musterstadt");
    QTest::newRow("PO box before street") << Rec({{AdrSeg::Strasse, QStringLiteral("Weg 1")},
                                                  {AdrSeg::Postfach, QStringLiteral("Postfach 12")},
                                                  {AdrSeg::Ort, QStringLiteral("Ort")},
                                                  {AdrSeg::Land, QStringLiteral("Schweiz")}})
                                          << QStringLiteral("Postfach 12\r\rOrt\rSchweiz");
    QTest::newRow("no street: an empty line first")
        << Rec({{AdrSeg::Plz, QStringLiteral("1")}, {AdrSeg::Ort, QStringLiteral("Ort")}}) << QStringLiteral("\r1 Ort");
    QTest::newRow("no postcode, no town: the CR stays")
        << Rec({{AdrSeg::Strasse, QStringLiteral("Weg 1")}}) << QStringLiteral("Weg 1\r\r");
}

void TestReport::labelAddress()
{
    QFETCH(AddressRecord, record);
    QFETCH(QString, expected);
    QCOMPARE(LabelAddressText(record), expected);
}

void TestReport::reportTexts()
{
    const AddressRecord r = Rec({{AdrSeg::Titel, QStringLiteral("Frau")},
                                 {AdrSeg::Vorname, QStringLiteral("Eva")},
                                 {AdrSeg::Nachname, QStringLiteral("Weiß")},
                                 {AdrSeg::Firma2, QStringLiteral("Büro")},
                                 {AdrSeg::Strasse, QStringLiteral("Weg 1")},
                                 {AdrSeg::Ort, QStringLiteral("Köln")},
                                 {AdrSeg::Land, QStringLiteral("D")},
                                 {AdrSeg::Telefon, QStringLiteral("0221 1")},
                                 {AdrSeg::Notiz, QStringLiteral("Kundin")}});
    QCOMPARE(ReportAddressText(r), QStringLiteral("Büro\rWeg 1\rKöln\rD"));
    QCOMPARE(ReportPersonText(r), QStringLiteral("Frau\rEva\rWeiß\r\rTel.: 0221 1\rFax: \rNotiz: Kundin"));
    QCOMPARE(ReportPersonText(Rec({})), QStringLiteral("\r\r\r\rTel.: \rFax: \rNotiz: "));
    QCOMPARE(ReportAddressText(Rec({{AdrSeg::Plz, QStringLiteral("5")}, {AdrSeg::Ort, QStringLiteral("X")}})),
             QStringLiteral("5 X"));
}

void TestReport::labelBuildTakesTheRange()
{
    ReportEnv env;
    env.start(Named(5));
    QVERIFY(Show(env.prompter, BuildLabelDatabase(env.build(), 2, 4)));
    const QList<QStringList> rows = Rows(env.mdb(), QStringLiteral("Etiketten"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0],
             (QStringList{QStringLiteral("Herrn\r\nHans Name02"), QStringLiteral("Weg 2\r\r12345 Musterstadt")}));
    QCOMPARE(rows[2][0], QStringLiteral("Herrn\r\nHans Name04"));
    QCOMPARE(env.shown, (QStringList{QStringLiteral("Erstellen einer Auslagerungs- datei..."),
                                     QStringLiteral("Einlesen der Daten...")}));
    QVERIFY(env.prompter.messages.isEmpty());

    std::unique_ptr<DbDatabase> db;
    QVERIFY(!DefaultDbEngine().openDatabase(env.mdb(), DbOpenOptions{false, true, QString()}, db));
    QCOMPARE(db->format(), DbFormat::Version20);
    QCOMPARE(db->locale(), kDbLocaleGeneral);
    QList<FieldDef> fields;
    QVERIFY(!db->tableDefinition(QStringLiteral("Etiketten"), fields));
    QCOMPARE(fields, (QList<FieldDef>{FieldDef::text(QStringLiteral("Empfaenger"), 184),
                                      FieldDef::text(QStringLiteral("Anschrift"), 124)}));
    db->close();

    // A second build replaces the first.
    QVERIFY(Show(env.prompter, BuildLabelDatabase(env.build(), 5, 5)));
    QCOMPARE(Rows(env.mdb(), QStringLiteral("Etiketten")).size(), 1);
}

// Every live address, in browse order, whatever range the chooser shows.
void TestReport::reportListsEveryLiveAddressInBrowseOrder()
{
    ReportEnv env;
    env.start(Named(4), Index({{0x20, 3}, {0x20, 1}, {0x20, 4}, {0xFF, 2}}));
    QCOMPARE(env.db.liveCount, 3);
    QVERIFY(Show(env.prompter, BuildReportDatabase(env.build())));
    const QList<QStringList> rows = Rows(env.mdb(), QStringLiteral("Adressen"));
    QCOMPARE(rows.size(), 3);
    QStringList names;
    for (const QStringList& row : rows) {
        const QStringList person = row[1].split(QLatin1Char('\r'));
        QCOMPARE(person.size(), 7);
        names << person[2];
    }
    QCOMPARE(names, (QStringList{QStringLiteral("Name03"), QStringLiteral("Name01"), QStringLiteral("Name04")}));
    QCOMPARE(rows[0][0], QStringLiteral("Weg 3\r12345 Musterstadt"));
    QCOMPARE(env.shown, (QStringList{QStringLiteral("Erstellen einer Auslagerungsdatei..."),
                                     QStringLiteral("Einlesen der Daten...")}));
}

// With every segment full the address texts are one character over the 123
// and 246 of the layout: they are stored whole.
void TestReport::fullSegmentsAreStoredWhole()
{
    QStringList full;
    for (int s = 0; s < kSegmentCount; ++s)
        full << QString(30, QChar(u'A' + s));
    ReportEnv env;
    env.start({Record(full)});
    QVERIFY(Show(env.prompter, BuildLabelDatabase(env.build(), 1, 1)));
    const QStringList label = Rows(env.mdb(), QStringLiteral("Etiketten")).value(0);
    QCOMPARE(label.value(1).size(), 124);
    QCOMPARE(label.value(1), LabelAddressText(Record(full)));
    QVERIFY(label.value(0).size() <= 184);
    QVERIFY(Show(env.prompter, BuildReportDatabase(env.build())));
    const QStringList row = Rows(env.mdb(), QStringLiteral("Adressen")).value(0);
    QCOMPARE(row.value(0).size(), 247);
    QCOMPARE(row.value(0), ReportAddressText(Record(full)));
    QCOMPARE(row.value(1).size(), 204);
    QVERIFY(env.prompter.messages.isEmpty());
}

// A disk that fills up during the build: the engine's message, and no
// half-built database for a later run to print.
void TestReport::failedBuildLeavesNoDatabase()
{
    std::vector<AddressRecord> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(Named(60)[size_t(i % 60)]);
    ReportEnv big;
    big.start(many);
    SmallDisk disk(big.temp.path(), 96 * 1024);
    REQUIRE_MOUNTED(disk);
    // An earlier build is replaced, not kept.
    QVERIFY(Show(big.prompter, BuildLabelDatabase(big.build(), 1, 1)));
    QVERIFY(QFile::exists(big.mdb()));
    QVERIFY(!Show(big.prompter, BuildLabelDatabase(big.build(), 1, 2000)));
    QCOMPARE(big.prompter.messages.size(), 1);
    QVERIFY(big.prompter.messages[0].text.startsWith(QStringLiteral("Fehler Nr. ")));
    QCOMPARE(big.prompter.messages[0].icon, MsgIcon::Critical);
    QCOMPARE(QDir(big.temp.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestReport::reportNeedsFreeSpace()
{
    ReportEnv env;
    env.start(Named(3));
    SmallDisk disk(env.temp.path(), 512 * 1024);
    REQUIRE_MOUNTED(disk);
    QVERIFY(Show(env.prompter, BuildReportDatabase(env.build())));
    QVERIFY(disk.fillUpTo(env.temp.path() + QStringLiteral("/filler"), 32 * 1024));
    QVERIFY(disk.freeBytes() < 65600);
    env.prompter.clear();
    env.shown.clear();
    QVERIFY(!Show(env.prompter, BuildReportDatabase(env.build())));
    QVERIFY(!QFile::exists(env.mdb()));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.messages[0].text, QStringLiteral("Der Exportvorgang benötigt mindestens\r\n"
                                                           "64kB freien Speicher auf ") +
                                                DriveOf(env.folder()));
    QCOMPARE(env.prompter.messages[0].icon, MsgIcon::Critical);
    QVERIFY(env.shown.isEmpty());
}

// The label build tests the free space the status line shows.
void TestReport::labelBuildNeedsFreeSpace()
{
    ReportEnv env;
    env.start(Named(3));
    env.db.freeSpace = 65599;
    QVERIFY(!Show(env.prompter, BuildLabelDatabase(env.build(), 1, 3)));
    QVERIFY(!QFile::exists(env.mdb()));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Der Exportvorgang benötigt mindestens\r\n"
                                                     "64kB freien Speicher auf ") +
                                          DriveOf(env.db.dataFilePath()));
    env.db.freeSpace = 65600;
    QVERIFY(Show(env.prompter, BuildLabelDatabase(env.build(), 1, 3)));
}

void TestReport::labelSheetsInPdf_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    QTest::addColumn<Paper>("paper");
    QTest::addColumn<int>("first");
    const struct {
        const char* name;
        int columns, rows;
        double width, height;
    } sheets[] = {{"2 x 7", 2, 7, 105, 41}, {"3 x 7", 3, 7, 70, 41},     {"2 x 8", 2, 8, 105, 35},
                  {"3 x 8", 3, 8, 70, 35},  {"3 x 10", 3, 10, 70, 29.7}, {"4 x 10", 4, 10, 52.5, 29.7}};
    for (int k = 0; k < kLabelFormats; ++k) {
        const auto& sh = sheets[k];
        QTest::addRow("%s, A4", sh.name) << k << sh.columns << sh.rows << sh.width << sh.height << Paper::A4 << 1;
        QTest::addRow("%s, Letter from label 5", sh.name)
            << k << sh.columns << sh.rows << sh.width << sh.height << Paper::Letter << 5;
    }
    QTest::newRow("2 x 7, A4 from label 14") << 0 << 2 << 7 << 105.0 << 41.0 << Paper::A4 << 14;
}

// 30 addresses on each sheet: columns × rows labels a page, each label's
// first line inside its cell, in order row by row, the first sheet from
// the label asked for. On Letter the A4 sheet is scaled to the Letter
// sheet's height and centred across it.
void TestReport::labelSheetsInPdf()
{
    QFETCH(int, k);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    QFETCH(Paper, paper);
    QFETCH(int, first);
    ReportEnv env;
    env.start(Named(30));
    QVERIFY(Show(env.prompter, BuildLabelDatabase(env.build(), 1, 30)));
    const ReportTemplate t = *ParseReportTemplate(LabelPiece(k));
    const QString pdf = env.path(QStringLiteral("labels.pdf"));
    ReportRenderResult result;
    PdfFile file(pdf);
    if (paper == Paper::Letter)
        file.setPaper(QSizeF(215.9, 279.4), QMarginsF());
    QCOMPARE(file.print([&](PrintSurface& s) {
        result = RenderReport(s, t, env.mdb(), {}, ReportSheetOptions{paper, first});
        return result.outcome;
    }),
             PdfFile::Status::Written);
    QCOMPARE(result.rows, 30);
    const QList<PdfPage> pages = PdfPages(pdf);
    const int perPage = columns * rows;
    QCOMPARE(pages.size(), (first - 1 + 30 + perPage - 1) / perPage);
    const QSizeF pagePoints = paper == Paper::Letter ? QSizeF(612, 792) : QSizeF(595, 842);
    for (const QSizeF& size : PdfPageSizes(pdf))
        QCOMPARE(size, pagePoints);
    const double sheetWidth = paper == Paper::Letter ? 12240 : 11907;
    const double sheetHeight = paper == Paper::Letter ? 15840 : 16840;
    const double f = paper == Paper::Letter ? 279.4 / 297 : 1;
    const double w = widthMm * kTwipsPerMm * f;
    const double h = heightMm * kTwipsPerMm * f;
    const double top = (sheetHeight - rows * h) / 2;
    const double left = (sheetWidth - columns * w) / 2;
    int label = 0;
    for (int p = 0; p < pages.size(); ++p) {
        int onPage = p == 0 ? first - 1 : 0;
        const int firstOnPage = onPage;
        for (const PdfWord& word : pages[p]) {
            QVERIFY(word.x1 <= sheetWidth && word.y1 <= sheetHeight);
            if (word.text != QStringLiteral("Herrn"))
                continue;
            ++label;
            const int slot = onPage++;
            const double cx = left + (slot % columns) * w;
            const double cy = top + (slot / columns) * h;
            QVERIFY2(word.x0 >= cx && word.x0 < cx + w && word.y0 >= cy && word.y1 < cy + h,
                     qPrintable(QStringLiteral("label %1 at %2, %3").arg(label).arg(word.x0).arg(word.y0)));
            // The name below it, and the town as the cell's last line.
            bool named = false;
            for (const PdfWord& other : pages[p])
                if (other.text == QStringLiteral("Name%1").arg(label, 2, 10, QLatin1Char('0')))
                    named = other.y0 > word.y0 && other.y1 < cy + h && other.x0 >= cx && other.x1 <= cx + w;
            QVERIFY2(named, qPrintable(QStringLiteral("name of label %1").arg(label)));
        }
        QCOMPARE(onPage - firstOnPage, std::min(perPage - firstOnPage, 30 - (label - (onPage - firstOnPage))));
    }
    QCOMPARE(label, 30);
}

// The worked recipients as the sheet shows them, and "Familie" on a line of
// its own.
void TestReport::recipientLinesInPdf()
{
    ReportEnv env;
    env.start({Meier(QStringLiteral("Herrn Dr."), QStringLiteral("Muster GmbH")), Meier(QStringLiteral("Herrn Dr.")),
               Meier(QStringLiteral("Dr.")),
               Rec({{AdrSeg::Titel, QStringLiteral("Familie")},
                    {AdrSeg::Nachname, QStringLiteral("Weiß")},
                    {AdrSeg::Ort, QStringLiteral("Köln")}})});
    QVERIFY(Show(env.prompter, BuildLabelDatabase(env.build(), 1, 4)));
    const ReportTemplate t = *ParseReportTemplate(LabelPiece(0));
    const QString pdf = env.path(QStringLiteral("labels.pdf"));
    QCOMPARE(PdfFile(pdf).print([&](PrintSurface& s) { return RenderReport(s, t, env.mdb()).outcome; }),
             PdfFile::Status::Written);
    const QList<PdfPage> pages = PdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    // The words of each cell as lines (words of one line share their top).
    QList<QStringList> cells(4);
    QList<QList<double>> tops(4);
    for (const PdfWord& word : pages[0]) {
        const int slot = int(word.x0 / t.pitchX) + 2 * int((word.y0 - t.topMargin) / t.pitchY);
        QVERIFY(slot >= 0 && slot < 4);
        const double lineNumber = (word.y0 - (t.topMargin + (slot / 2) * t.pitchY) - t.insetY) / 230.0;
        const int line = int(lineNumber + 0.5);
        while (cells[slot].size() <= line)
            cells[slot] << QString();
        cells[slot][line] += (cells[slot][line].isEmpty() ? QString() : QStringLiteral(" ")) + word.text;
    }
    QCOMPARE(cells[0], (QStringList{QStringLiteral("Muster GmbH"), QStringLiteral("Herrn Dr. Hans Meier"),
                                    QStringLiteral("Hauptstr. 1"), QString(), QStringLiteral("12345 Musterstadt")}));
    QCOMPARE(cells[1], (QStringList{QStringLiteral("Herrn"), QStringLiteral("Dr. Hans Meier"),
                                    QStringLiteral("Hauptstr. 1"), QString(), QStringLiteral("12345 Musterstadt")}));
    QCOMPARE(cells[2], (QStringList{QString(), QString(), QStringLiteral("Dr. Hans Meier"),
                                    QStringLiteral("Hauptstr. 1"), QString(), QStringLiteral("12345 Musterstadt")}));
    QCOMPARE(cells[3],
             (QStringList{QStringLiteral("Familie"), QStringLiteral("Weiß"), QString(), QStringLiteral("Köln")}));
}

// The report: every live address, its person's seven lines beside it.
void TestReport::reportInPdf()
{
    ReportEnv env;
    env.start(Named(40));
    QVERIFY(Show(env.prompter, BuildReportDatabase(env.build())));
    const ReportTemplate t = *ParseReportTemplate(ReportPiece());
    const QString pdf = env.path(QStringLiteral("report.pdf"));
    QCOMPARE(PdfFile(pdf).print([&](PrintSurface& s) { return RenderReport(s, t, env.mdb()).outcome; }),
             PdfFile::Status::Written);
    const QList<PdfPage> pages = PdfPages(pdf);
    QVERIFY(pages.size() > 1);
    QStringList names;
    int headings = 0;
    for (const PdfPage& page : pages) {
        for (const PdfWord& word : page) {
            if (word.text.startsWith(QStringLiteral("Name")))
                names << word.text;
            if (word.text == QStringLiteral("Person"))
                ++headings;
            QVERIFY(word.y1 <= 16840 - 1134 + 1);
        }
    }
    QCOMPARE(names.size(), 40);
    QCOMPARE(names.first(), QStringLiteral("Name01"));
    QCOMPARE(names.last(), QStringLiteral("Name40"));
    QCOMPARE(headings, pages.size());
    // One entry: the person's lines one under the other beside the address.
    QList<PdfWord> first;
    for (const PdfWord& word : pages[0])
        if (word.x0 > 1134 + 5386 - 100)
            first << word;
    QStringList texts;
    for (const PdfWord& word : first.mid(0, 8))
        texts << word.text;
    QCOMPARE(texts, (QStringList{QStringLiteral("Person"), QStringLiteral("Herrn"), QStringLiteral("Hans"),
                                 QStringLiteral("Name01"), QStringLiteral("Tel.:"), QStringLiteral("Fax:"),
                                 QStringLiteral("Notiz:"), QStringLiteral("Herrn")}));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
