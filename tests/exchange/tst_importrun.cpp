// The import runs: the target rule, merge data (company lines, cutting and
// the correction log, blank lines, the line limit, a line with too many
// fields), the refusals, and the round trips through the program's own
// exports (MS-Word merge data, dBASE/FoxPro, Paradox, MS-Access, the ASCII
// format) back into the same addresses.

#include "AccessExport.h"
#include "Charset.h"
#include "DbfFile.h"
#include "FileFaults.h"
#include "FieldText.h"
#include "FileHelpers.h"
#include "ImportRun.h"
#include "ParadoxFile.h"
#include "Reorganisation.h"
#include "StoreFixture.h"
#include "TableExamples.h"
#include "TextExport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>

using namespace TestFiles;

using TableExport = std::function<bool(Database&, Prompter&, const QString&)>;
Q_DECLARE_METATYPE(SourceLocation)
Q_DECLARE_METATYPE(TableExport)

namespace {

const QByteArray kLogHead = QByteArrayLiteral(" Konvertierung von ");

struct NoProgress final : ExportProgress {
    void setTitle(const QString&) override { }
    void setPercent(int) override { }
};

// The addresses of the round trips, in the index order 3, 1, 2: umlauts,
// "€", values of exactly 30 characters, one, two and three company lines.
std::vector<AddressRecord> RoundTripRecords()
{
    return {
        Record(Segments({{AdrSeg::Titel, QStringLiteral("Herr")},
                         {AdrSeg::Vorname, QStringLiteral("Jürgen")},
                         {AdrSeg::Nachname, QStringLiteral("Müller")},
                         {AdrSeg::Anrede, QStringLiteral("Sehr geehrter Herr Müller")},
                         {AdrSeg::Firma1, QStringLiteral("Muster GmbH")},
                         {AdrSeg::Firma2, QStringLiteral("Einkauf")},
                         {AdrSeg::Strasse, QStringLiteral("Große Straße 7")},
                         {AdrSeg::Postfach, QStringLiteral("12 34")},
                         {AdrSeg::Plz, QStringLiteral("50667")},
                         {AdrSeg::Ort, QStringLiteral("Köln")},
                         {AdrSeg::Land, QStringLiteral("D")},
                         {AdrSeg::Telefon, QStringLiteral("0221 123")},
                         {AdrSeg::Telefax, QStringLiteral("0221 124")},
                         {AdrSeg::Notiz, QStringLiteral("Preis 5 € für Öl & Äpfel")}})),
        Record(Segments({{AdrSeg::Nachname, QStringLiteral("Weiß-Schmidtbauer von Ahrenßb")},
                         {AdrSeg::Firma1, QStringLiteral("ÄÖÜäöüß€ABCDEFGHIJKLMNOPQRSTUV")},
                         {AdrSeg::Firma2, QStringLiteral("Zweite Zeile")},
                         {AdrSeg::Firma3, QStringLiteral("Dritte Zeile")},
                         {AdrSeg::Ort, QStringLiteral("Berlin")}})),
        Record(Segments({{AdrSeg::Nachname, QStringLiteral("Erster")}, {AdrSeg::Plz, QStringLiteral("54321")}})),
    };
}

QByteArray RoundTripExpected()
{
    const std::vector<AddressRecord> r = RoundTripRecords();
    return Records({r[2], r[0], r[1]});
}

// Every screen position mapped onto the table column of its segment: the
// table exports write NUMMER and then the segments in screen order.
std::array<int, kImportPanels + 1> TableMapping()
{
    std::array<int, kImportPanels + 1> targets{};
    for (int panel = 1; panel <= kImportPanels; ++panel)
        targets[size_t(panel)] = panel + 1;
    return targets;
}

struct ImportEnv : StoreEnv {
    ImportEnv() { start({Person(QStringLiteral("Offen"))}); }

    ImportParams params(const QString& mergeData)
    {
        ImportParams p;
        p.mergeDataPath = mergeData;
        p.db = &db;
        p.ask = AskThrough(prompter);
        p.caption = QStringLiteral("Vennacor - KUNDEN.WDB");
        p.progress = [this](const QString& text) { progress << text; };
        return p;
    }
    // Files of the folder other than the open database.
    QStringList others() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("KUNDEN.WDB"));
        return names;
    }

    QStringList progress;
};

} // namespace

class TestImportRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UsePrivateRuntimeFolder(); }

    void targetRule_data();
    void targetRule();
    void fieldNames();
    void companySpan_data();
    void companySpan();
    void mergeData();
    void lineLimit();
    void tooManyFields();
    void refusals();
    void writeFailure();
    void writeProtected();
    void tableValues();
    void valueBytes_data();
    void valueBytes();
    void truncatedTable();
    void utf8SourcesAndProposal();
    void mergeRoundTrip_data();
    void mergeRoundTrip();
    void tableRoundTrip_data();
    void tableRoundTrip();
    void asciiRoundTrip();
};

void TestImportRun::targetRule_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("base");
    QTest::newRow("dat") << "/d/ADRESSEN.DAT"
                         << "/d/ADRESSEN";
    QTest::newRow("two periods") << "/d/adr.alt.dbf"
                                 << "/d/adr.alt";
    QTest::newRow("db") << "/d/KUNDEN.DB"
                        << "/d/KUNDEN";
    QTest::newRow("short extension") << "/d/A.B"
                                     << "/d/A";
    QTest::newRow("period too far in") << "/d/NAME.TEXT"
                                       << "/d/NAME.TEXT";
    QTest::newRow("none") << "/d/ADRESSEN"
                          << "/d/ADRESSEN";
    QTest::newRow("period in the folder") << "/d.x/AB"
                                          << "/d.x/AB";
}

void TestImportRun::targetRule()
{
    QFETCH(QString, source);
    QFETCH(QString, base);
    QCOMPARE(ImportBasePath(source), base);
    QCOMPARE(ImportTargetPath(source), base + ".WDB");
    QCOMPARE(ImportLogPath(source), base + ".KOR");
}

void TestImportRun::fieldNames()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("A.DAT");
    QVERIFY(Write(path, "Nr;Firma;Titel;Vorname;Nachname\r\n1;a;b;c;d\r\n"));
    QCOMPARE(ImportSourceEntries(MergeDataFieldNames(path)),
             QStringList({"* Eintrag löschen", "Nr", "Firma", "Titel", "Vorname", "Nachname"}));
    // Pieces unchanged, an empty last one kept.
    QVERIFY(Write(path, "\"Nr\"; Stra\xdf"
                        "e;\r\n"));
    QCOMPARE(MergeDataFieldNames(path), QStringList({"\"Nr\"", " Straße", ""}));
}

void TestImportRun::companySpan_data()
{
    QTest::addColumn<int>("c1");
    QTest::addColumn<int>("c2");
    QTest::addColumn<int>("c3");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("skipped");
    QTest::newRow("none") << 0 << 0 << 0 << 0 << 30 << QList<int>{};
    QTest::newRow("only c1") << 4 << 0 << 0 << 4 << 90 << QList<int>{6, 7};
    QTest::newRow("c1 and c3") << 4 << 0 << 5 << 4 << 60 << QList<int>{6};
    QTest::newRow("c2 alone") << 0 << 3 << 0 << 3 << 60 << QList<int>{7};
    QTest::newRow("c1 and c2") << 4 << 3 << 0 << 3 << 60 << QList<int>{7};
    QTest::newRow("all three") << 4 << 3 << 5 << 0 << 30 << QList<int>{};
    QTest::newRow("c3 alone") << 0 << 0 << 5 << 0 << 30 << QList<int>{};
    QTest::newRow("c2 and c3") << 0 << 3 << 5 << 0 << 30 << QList<int>{};
}

void TestImportRun::companySpan()
{
    QFETCH(int, c1);
    QFETCH(int, c2);
    QFETCH(int, c3);
    QFETCH(int, column);
    QFETCH(QList<int>, skipped);
    const CompanySpan span = CompanySpanOf(c1, c2, c3);
    QCOMPARE(span.column, column);
    if (column)
        QTEST(span.width, "width");
    for (int panel = 1; panel <= kImportPanels; ++panel)
        QCOMPARE(span.skipped[size_t(panel)], skipped.contains(panel));
}

// Company lines into Firma 1..3, cutting at 30, the log, a blank line that
// counts in the numbering only, a short line, and the progress texts.
void TestImportRun::mergeData()
{
    ImportEnv env;
    const QString source = env.path("LISTE.DAT");
    const QByteArray v30(30, 'x'), v31 = QByteArray(30, 'y') + 'Z';
    const QByteArray lines[] = {
        "1;Muster GmbH\vEinkauf;Meier", "", "3;A\vB\vC\vD;Vier", "4;X;" + v31, "5;Y\v;" + v30, "6;Kurz",
    };
    QByteArray file = "Nr;Firma;Name\r\n";
    for (const QByteArray& l : lines)
        file += l + "\r\n";
    QVERIFY(Write(source, file));

    ImportParams p = env.params(source);
    p.targets[3] = 3; // Nachname
    p.targets[5] = 2; // Firma 1 alone: three lines
    p.targets[15] = 1; // Notiz
    const std::optional<QString> base = ShowImport(env.prompter, RunMergeDataImport(p));
    QCOMPARE(base, env.path("LISTE"));
    QVERIFY(env.prompter.messages.isEmpty());

    auto rec = [](const QString& name, const QStringList& firma, const QString& nr) {
        AddressRecord r;
        r.setSegment(AdrSeg::Nachname, name);
        for (int k = 0; k < firma.size(); ++k)
            r.setSegment(int(AdrSeg::Firma1) + k, firma[k]);
        r.setSegment(AdrSeg::Notiz, nr);
        return r;
    };
    QCOMPARE(Read(env.path("LISTE.WDB")),
             Records({rec("Meier", {"Muster GmbH", "Einkauf"}, "1"), rec("Vier", {"A", "B", "C"}, "3"),
                      rec(QString(v31.left(30)), {"X"}, "4"), rec(QString(v30), {"Y"}, "5"), rec("", {"Kurz"}, "6")}));
    QCOMPARE(Read(env.path("LISTE.KOR")), kLogHead + Ansi::Encode(source) + "\r\n nach " +
                                              Ansi::Encode(env.path("LISTE.WDB")) +
                                              "\r\n\r\n Korrektur f\xfcr folgende Adressen-Segmente notwendig:\r\n"
                                              " 3:  3;A\vB\vC\vD;Vier\r\n 4:  4;X;" +
                                              v31 + "\r\n");
    QCOMPARE(env.progress.size(), 6);
    QCOMPARE(env.progress.first(), QStringLiteral("Importieren des Datensatzes 1"));
    // The open database is untouched; the new one opens with its five addresses.
    QCOMPARE(env.db.basePath, env.path("KUNDEN"));
    QVERIFY(Show(env.db.prompter(), OpenImportedDatabase(env.db, env.view, *base)));
    QCOMPARE(env.db.liveCount, 5);
}

void TestImportRun::lineLimit()
{
    ImportEnv env;
    const QString source = env.path("VIEL.DAT");
    QByteArray file = "Name\r\n";
    for (int i = 1; i <= kMaxImportRecords + 1; ++i)
        file += "N" + QByteArray::number(i) + "\r\n";
    QVERIFY(Write(source, file));
    ImportParams p = env.params(source);
    p.targets[3] = 1;
    QVERIFY(ShowImport(env.prompter, RunMergeDataImport(p)));
    const QByteArray data = Read(env.path("VIEL.WDB"));
    QCOMPARE(data.size(), qsizetype(kMaxImportRecords) * kRecordSize);
    QVERIFY(data.endsWith(QByteArray("N20000").leftJustified(kRecordSize, ' ')));
}

// n + 11 fields pass, one more stops the run: no new file, an older file of
// the target's name whole.
void TestImportRun::tooManyFields()
{
    ImportEnv env;
    const QString source = env.path("BREIT.DAT");
    QVERIFY(Write(source, "A;B\r\n" + QByteArray(12, ';') + "x\r\n" + QByteArray(13, ';') + "\r\n"));
    QVERIFY(Write(env.path("BREIT.WDB"), "alt"));
    QVERIFY(Write(env.path("BREIT.KOR"), "altlog"));
    ImportParams p = env.params(source);
    p.targets[3] = 1;
    QVERIFY(!ShowImport(env.prompter, RunMergeDataImport(p)));
    QCOMPARE(env.prompter.lastText(),
             QStringLiteral("Fehler beim Konvertieren!\r\nIndex außerhalb des gültigen Bereichs"));
    QCOMPARE(env.prompter.messages.last().icon, MsgIcon::Critical);
    QCOMPARE(Read(env.path("BREIT.WDB")), QByteArray("alt"));
    QCOMPARE(Read(env.path("BREIT.KOR")), QByteArray("altlog"));
    QCOMPARE(env.others(), QStringList({"BREIT.DAT", "BREIT.KOR", "BREIT.WDB"}));
}

void TestImportRun::refusals()
{
    ImportEnv env;
    // The target is the open database.
    QVERIFY(Write(env.path("KUNDEN.DAT"), "Name\r\nX\r\n"));
    ImportParams p = env.params(env.path("KUNDEN.DAT"));
    p.targets[3] = 1;
    QVERIFY(!ShowImport(env.prompter, RunMergeDataImport(p)));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Die aktuelle Datei\r\nwird nicht überschrieben!"));
    QCOMPARE(Read(env.wdb()), Records({Person("Offen")}));

    // An existing target kept when the question is answered No.
    QVERIFY(Write(env.path("B.DAT"), "Name\r\nX\r\n"));
    QVERIFY(Write(env.path("B.WDB"), "alt"));
    env.prompter.answers << MsgAnswer::No;
    p.mergeDataPath = env.path("B.DAT");
    QVERIFY(!ShowImport(env.prompter, RunMergeDataImport(p)));
    QCOMPARE(env.prompter.messages.last().text,
             QStringLiteral("Die Datei ist schon vorhanden!\r\nMöchten Sie diese überschreiben?"));
    QCOMPARE(Read(env.path("B.WDB")), QByteArray("alt"));
    QVERIFY(!QFile::exists(env.path("B.KOR")));
    // Yes replaces it.
    QVERIFY(ShowImport(env.prompter, RunMergeDataImport(p)));
    QCOMPARE(Read(env.path("B.WDB")), QByteArray("X").leftJustified(kRecordSize, ' '));
}

// A full disk while the new files are written: every run reports it, leaves
// no file behind and keeps the older target and the open database.
void TestImportRun::writeFailure()
{
    ImportEnv env;
    const QString noSpace = SystemErrorText(ENOSPC);
    QVERIFY(Write(env.path("VOLL.DAT"), "Name\r\nX\r\n"));
    QVERIFY(Write(env.path("VOLL.WDB"), "alt"));
    ImportParams p = env.params(env.path("VOLL.DAT"));
    p.targets[3] = 1;
    FileFaults::Inject(FileFaults::Op::Write, 1, ENOSPC);
    QVERIFY(!ShowImport(env.prompter, RunMergeDataImport(p)));
    QCOMPARE(env.prompter.lastText(), "Fehler beim Konvertieren!\r\n" + noSpace);
    QCOMPARE(Read(env.path("VOLL.WDB")), QByteArray("alt"));

    p.table = SourceLocation{SourceType::DBase3, env.dir.path() + "/", "T.DBF"};
    QVERIFY(Show(env.prompter, ExportDbf(env.db, DbfVariant::DBase3, p.table.filePath())));
    FileFaults::Inject(FileFaults::Op::Write, 1, ENOSPC);
    QVERIFY(!ShowImport(env.prompter, RunTableImport(p)));
    QCOMPARE(env.prompter.lastText(), "Abbruch des Importvorganges!\r\n" + noSpace + " 61");

    QVERIFY(Write(env.path("NEU.DBK"), Records({Person("Neu")})));
    FileFaults::Inject(FileFaults::Op::Write, 1, ENOSPC);
    QVERIFY(!Show(env.db.prompter(), ImportAsciiDatabase(env.db, env.view, env.dir.path() + "/", "NEU.DBK",
                                                         AskThrough(env.db.prompter()))));
    FileFaults::Clear();
    QCOMPARE(env.prompter.lastText(), "Fehler beim Import-Vorgang!\r\n" + noSpace);
    QCOMPARE(env.db.basePath, env.path("KUNDEN"));
    QVERIFY(env.db.dataFile.isOpen());
    QCOMPARE(env.others(), QStringList({"NEU.DBK", "T.DBF", "VOLL.DAT", "VOLL.WDB"}));
}

void TestImportRun::writeProtected()
{
    REQUIRE_WRITE_BITS();
    ImportEnv env;
    const QString sub = env.path("nur-lesen");
    QVERIFY(QDir().mkdir(sub));
    QVERIFY(Write(sub + "/A.DAT", "Name\r\nX\r\n"));
    QVERIFY(::chmod(QFile::encodeName(sub).constData(), 0555) == 0);
    ImportParams p = env.params(sub + "/A.DAT");
    p.targets[3] = 1;
    QVERIFY(!ShowImport(env.prompter, RunMergeDataImport(p)));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Achtung!\r\nDas Speichermedium ist schreibgeschützt!\r\n"
                                                     "Daten können nicht konvertiert werden."));
    p.table = SourceLocation{SourceType::DBase3, sub + "/", "A.DBF"};
    QVERIFY(!ShowImport(env.prompter, RunTableImport(p)));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Achtung!\r\nDas Speichermedium ist schreibgeschützt!\r\n"
                                                     "Daten können nicht importiert werden."));
    QCOMPARE(env.prompter.messages.last().title, p.caption);
    ::chmod(QFile::encodeName(sub).constData(), 0755);
}

// Values of a table: trimmed, a missing value and "#NULL#" empty, a cut
// value logged with the assembled record; a failure to open the table.
void TestImportRun::tableValues()
{
    ImportEnv env;
    const QString mdb = env.path("QUELLE.MDB");
    {
        std::unique_ptr<DbDatabase> db;
        QVERIFY(!DefaultDbEngine().createDatabase(mdb, kDbLocaleGeneral, DbFormat::Version20, db));
        QVERIFY(!db->defineTable("T", {FieldDef::text("A", 60), FieldDef::text("B", 60)}));
        DbTransaction tx(*db);
        std::unique_ptr<DbTable> t;
        QVERIFY(!db->openTable("T", TableAccess::Writable, t));
        const QList<QVariant> rows[] = {{"  Meier  ", QVariant()}, {"#NULL#", "#NULL#"}, {QString(31, 'q'), "ok"}};
        for (const QList<QVariant>& row : rows) {
            t->addNew();
            t->setValue(0, row[0]);
            t->setValue(1, row[1]);
            QVERIFY(!t->update());
        }
        t->close();
        QVERIFY(!tx.commit());
    }
    ImportParams p = env.params({});
    p.table = SourceLocation{SourceType::Access, mdb, "T"};
    p.targets[3] = 1;
    p.targets[11] = 2;
    QCOMPARE(ShowImport(env.prompter, RunTableImport(p)), env.path("QUELLE"));
    QVERIFY(env.prompter.messages.isEmpty());
    const AddressRecord cut = Record(Segments({{AdrSeg::Nachname, QString(30, 'q')}, {AdrSeg::Ort, "ok"}}));
    QCOMPARE(Read(env.path("QUELLE.WDB")), Records({Person("Meier"), cut}));
    QVERIFY(Read(env.path("QUELLE.KOR")).endsWith(":\r\n 3: " + QByteArray(cut.bytes.data(), kRecordSize) + "\r\n"));

    p.table.name = "Fehlt";
    QVERIFY(!ShowImport(env.prompter, RunTableImport(p)));
    QVERIFY(env.prompter.lastText().startsWith("Abbruch des Importvorganges!\r\n"));
    QCOMPARE(env.prompter.messages.last().icon, MsgIcon::Critical);
}

// The readers hand the import Windows-1252 bytes (FieldBytes): a UTF-8
// value gives what Ansi::Encode gives for the text QString::fromUtf8 makes
// of it, for well-formed and malformed sequences alike.
void TestImportRun::valueBytes_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("ascii") << QByteArray("Meier & Co.");
    QTest::newRow("latin-1") << QByteArray("M\xC3\xBCller \xC3\x9F \xC3\xA9\xC3\xBF");
    QTest::newRow("cp1252 block") << QByteArray("\xE2\x82\xAC \xE2\x80\x9E \xC5\xA0 \xC2\x81");
    QTest::newRow("outside cp1252") << QByteArray("\xD0\x96 \xE4\xB8\xAD \xEF\xBF\xBD");
    QTest::newRow("beyond bmp") << QByteArray("a\xF0\x9F\x98\x80"
                                              "b");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "ab");
    QTest::newRow("cut sequence") << QByteArray("ab\xC3");
    QTest::newRow("overlong") << QByteArray("\xC0\x80 \xE0\x80\xAF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80x");
    QTest::newRow("stray continuation") << QByteArray("\x80\xBFz");
    QTest::newRow("nul") << QByteArray("a\0b", 3);
}

void TestImportRun::valueBytes()
{
    QFETCH(QByteArray, utf8);
    const auto check = [](const QByteArray& bytes) {
        FieldBytes values;
        values.append(QByteArrayView("x"));
        values.appendUtf8(bytes);
        values.append(QStringView(QString::fromUtf8(bytes)));
        QCOMPARE(values.size(), 3);
        const QByteArray expected = Ansi::Encode(QString::fromUtf8(bytes));
        QCOMPARE(values.value(0).toByteArray(), QByteArray("x"));
        QCOMPARE(values.value(1).toByteArray(), expected);
        QCOMPARE(values.value(2).toByteArray(), expected);
    };
    check(utf8);
    // And mixed with random bytes around it.
    QRandomGenerator random(quint32(qHash(utf8)));
    for (int round = 0; round < 200; ++round) {
        QByteArray mixed = utf8;
        for (int k = 0; k < 4; ++k)
            mixed.insert(random.bounded(mixed.size() + 1), char(random.bounded(256)));
        check(mixed);
        if (QTest::currentTestFailed())
            return;
    }
}

// A dBASE table cut short in its second record: the whole first record is
// imported with its typed fields rendered, the log's last line and a
// warning say the rest is missing.
void TestImportRun::truncatedTable()
{
    ImportEnv env;
    const QString dbf = env.path("KURZ.DBF");
    QByteArray table = TableExamples::TypedDbf({{"Meier", "20240301", "T", "12.50", "3"},
                                                {"Schulz", "20231224", "F", "1.00", "1"},
                                                {"Kern", "", "", "", ""},
                                                {"Lang", "", "", "", ""}});
    const int header = 32 + 5 * 32 + 1, record = 1 + 12 + 8 + 1 + 8 + 4;
    QCOMPARE(table.size(), header + 4 * record + 1);
    table.truncate(header + record + 20);
    QVERIFY(Write(dbf, table));

    ImportParams p = env.params({});
    p.table = SourceLocation{SourceType::DBase3, env.dir.path() + QLatin1Char('/'), "KURZ.DBF"};
    p.targets[3] = 1; // Nachname = NAME
    p.targets[15] = 2; // Notiz = DATUM
    p.targets[14] = 4; // Telefax = BETRAG
    p.targets[13] = 3; // Telefon = AKTIV
    QCOMPARE(ShowImport(env.prompter, RunTableImport(p)), env.path("KURZ"));
    QCOMPARE(Read(env.path("KURZ.WDB")), Records({Record(Segments({{AdrSeg::Nachname, "Meier"},
                                                                   {AdrSeg::Notiz, "01.03.2024"},
                                                                   {AdrSeg::Telefax, "12,50"},
                                                                   {AdrSeg::Telefon, "Wahr"}}))}));
    QCOMPARE(env.prompter.messages.size(), 1);
    QCOMPARE(env.prompter.messages.first().icon, MsgIcon::Exclamation);
    QCOMPARE(env.prompter.messages.first().title, p.caption);
    QCOMPARE(env.prompter.lastText(), "Die Tabelle ist unvollständig!\r\n"
                                      "Angekündigt sind 4 Datensätze, vollständig vorhanden 1.\r\n"
                                      "Nur die vollständigen wurden importiert, vermerkt in\r\n" +
                                          env.path("KURZ.KOR"));
    QVERIFY(Read(env.path("KURZ.KOR"))
                .endsWith("notwendig:\r\n"
                          " Die Tabelle ist unvollst\xE4ndig: 4 Datens\xE4tze angek\xFCndigt, 1 vollst\xE4ndig "
                          "vorhanden.\r\n"));

    // The whole table: no note, no message.
    env.prompter.clear();
    QVERIFY(Write(dbf, TableExamples::TypedDbf({{"Meier", "20240301", "T", "12.50", "3"}})));
    QCOMPARE(ShowImport(env.prompter, RunTableImport(p)), env.path("KURZ"));
    QCOMPARE(env.prompter.messages.size(), 1); // only the question to replace the earlier one
    QCOMPARE(env.prompter.messages.first().icon, MsgIcon::Question);
    QVERIFY(Read(env.path("KURZ.KOR")).endsWith("notwendig:\r\n"));
}

// UTF-8 merge data (with its mark) is found and read as UTF-8; a UTF-8
// CSV header of other names goes through the mapping, proposed by name.
void TestImportRun::utf8SourcesAndProposal()
{
    ImportEnv env;
    const QString dat = env.path("UTF.DAT");
    QVERIFY(Write(dat, "\xEF\xBB\xBFName;Stadt\r\nM\xC3\xBCller;K\xC3\xB6ln\r\n\xE2\x84\x96 7;Ulm\r\n"));
    QVERIFY(MergeDataIsUtf8(dat));
    const QStringList names = MergeDataFieldNames(dat, true);
    QCOMPARE(names, (QStringList{"Name", "Stadt"}));
    const auto proposal = ProposedTargets(names);
    QCOMPARE(proposal[3], 1);
    QCOMPARE(proposal[11], 2);
    QCOMPARE(std::count_if(proposal.begin(), proposal.end(), [](int k) { return k > 0; }), 2);
    QCOMPARE(MergeDataPreview(dat, false, true, 3), (QList<QStringList>{{"Müller", "Köln"}, {"№ 7", "Ulm"}}));
    ImportParams p = env.params(dat);
    p.utf8 = true;
    p.targets = proposal;
    QCOMPARE(ShowImport(env.prompter, RunMergeDataImport(p)), env.path("UTF"));
    QCOMPARE(Read(env.path("UTF.WDB")),
             Records({Record(Segments({{AdrSeg::Nachname, "Müller"}, {AdrSeg::Ort, "Köln"}})),
                      Record(Segments({{AdrSeg::Nachname, "? 7"}, {AdrSeg::Ort, "Ulm"}}))}));
    // The character Windows-1252 lacks is logged with its line.
    QVERIFY(Read(env.path("UTF.KOR")).endsWith("notwendig:\r\n 2:  ? 7;Ulm\r\n"));
    // ANSI merge data is not taken for UTF-8.
    QVERIFY(Write(dat, "Name;Ort\r\nM\xFCller;K\xF6ln\r\n"));
    QVERIFY(!MergeDataIsUtf8(dat));

    const QString csv = env.path("LISTE.CSV");
    QVERIFY(Write(csv, "Name,Stadt,Nachname\r\nMeier,Ulm,X\r\n"));
    const QStringList header = Utf8CsvFieldNames(csv);
    QVERIFY(!Utf8CsvNamesAreCaptions(header));
    QVERIFY(Utf8CsvNamesAreCaptions({"Nachname", "Ort:", ""}));
    ImportParams c = env.params(csv);
    c.targets[3] = 1;
    c.targets[11] = 2;
    c.targets[15] = 1;
    QCOMPARE(ShowImport(env.prompter, RunAddressBookImport(c, AddressBookFormat::Utf8Csv)), env.path("LISTE"));
    QCOMPARE(
        Read(env.path("LISTE.WDB")),
        Records({Record(Segments({{AdrSeg::Nachname, "Meier"}, {AdrSeg::Ort, "Ulm"}, {AdrSeg::Notiz, "Meier"}}))}));
}

void TestImportRun::mergeRoundTrip_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::newRow("ANSI") << false;
    QTest::newRow("ASCII") << true;
}

// The MS-Word merge export read back with the obvious mapping (the company
// field onto Firma 1 alone) gives the same records byte for byte.
void TestImportRun::mergeRoundTrip()
{
    QFETCH(bool, ascii);
    StoreEnv env;
    env.start(RoundTripRecords(), Index({IndexEntry::Live(3), IndexEntry::Live(1), IndexEntry::Live(2)}));
    ExportChoice choice;
    choice.boxes.fill(true);
    choice.to = env.db.liveCount;
    choice.ascii = ascii;
    NoProgress progress;
    Show(env.prompter, ExportMsWord(env.db, choice, progress, AskThrough(env.prompter)));
    const QString source = env.path("RUND.DAT");
    QVERIFY(QFile::rename(env.path("KUNDEN.DAT"), source));

    ImportParams p;
    p.mergeDataPath = source;
    p.db = &env.db;
    p.ask = AskThrough(env.prompter);
    p.ascii = ascii;
    const QStringList names = MergeDataFieldNames(source);
    for (int seg = 0; seg < kSegmentCount; ++seg) {
        if (seg == int(AdrSeg::Firma2) || seg == int(AdrSeg::Firma3))
            continue;
        QString name = seg == int(AdrSeg::Firma1) ? QStringLiteral("Firma") : SegmentCaption(seg).chopped(1);
        if (ascii) // the names are read as Windows-1252
            name = Ansi::Decode(AnsiToOem(Ansi::Encode(name)));
        QVERIFY2(names.contains(name), qPrintable(name));
        p.targets[size_t(seg) + 1] = int(names.indexOf(name)) + 1;
    }
    env.prompter.clear();
    QVERIFY(ShowImport(env.prompter, RunMergeDataImport(p)));
    QVERIFY(env.prompter.messages.isEmpty());
    const QByteArray expected = RoundTripExpected();
    QCOMPARE(Read(env.path("RUND.WDB")), ascii ? OemToAnsi(AnsiToOem(expected)) : expected);
    // Only Firma 1's 30 characters and the three lines fit: nothing logged.
    QVERIFY(Read(env.path("RUND.KOR")).endsWith("notwendig:\r\n"));
}

void TestImportRun::tableRoundTrip_data()
{
    using Export = TableExport;
    QTest::addColumn<SourceLocation>("source");
    QTest::addColumn<Export>("write");
    for (DbfVariant v : kDbfVariants) {
        const QString name = QStringLiteral("T%1.DBF").arg(int(v));
        QTest::newRow(qPrintable(DbfTypeName(v)))
            << SourceLocation{SourceType(int(v)), QString(), name}
            << Export([v](Database& db, Prompter& pr, const QString& t) { return Show(pr, ExportDbf(db, v, t)); });
    }
    const std::pair<ParadoxVersion, SourceType> px[] = {{ParadoxVersion::V3, SourceType::Paradox3},
                                                        {ParadoxVersion::V4, SourceType::Paradox4},
                                                        {ParadoxVersion::V5, SourceType::Paradox5}};
    for (auto [version, type] : px)
        QTest::newRow(qPrintable(ParadoxTypeName(version)))
            << SourceLocation{type, QString(), QStringLiteral("P%1.DB").arg(int(type))}
            << Export([v = version](Database& db, Prompter& pr, const QString& t) {
                   return Show(pr, ExportParadox(db, v, t));
               });
    for (AccessVersion version : {AccessVersion::V11, AccessVersion::V20})
        QTest::newRow(version == AccessVersion::V11 ? "MS-Access 1.1" : "MS-Access 2.0")
            << SourceLocation{SourceType::Access, QString(), QStringLiteral("Adressen")}
            << Export([version](Database& db, Prompter& pr, const QString& t) {
                   return Show(pr, ExportAccess(db, version, t));
               });
}

// Each database export read back through its source reader with every
// segment on its own column gives the same records byte for byte.
void TestImportRun::tableRoundTrip()
{
    using Export = TableExport;
    QFETCH(SourceLocation, source);
    QFETCH(Export, write);
    StoreEnv env;
    env.start(RoundTripRecords(), Index({IndexEntry::Live(3), IndexEntry::Live(1), IndexEntry::Live(2)}));
    if (source.type == SourceType::Access) {
        source.location = env.path("RUND.MDB");
        QVERIFY(write(env.db, env.prompter, source.location));
    } else {
        source.location = env.dir.path() + QLatin1Char('/');
        QVERIFY(write(env.db, env.prompter, source.filePath()));
    }
    env.prompter.clear();
    ImportParams p;
    p.table = source;
    p.db = &env.db;
    p.ask = AskThrough(env.prompter);
    p.targets = TableMapping();
    const std::optional<QString> base = ShowImport(env.prompter, RunTableImport(p));
    QVERIFY2(base, qPrintable(env.prompter.lastText()));
    QCOMPARE(Read(*base + ".WDB"), RoundTripExpected());
    QVERIFY(Read(*base + ".KOR").endsWith("notwendig:\r\n"));
}

// The ASCII save imported under another name gives the data file again; a
// stale index of the new name goes, the .IDX is not read; the old database
// is closed read-only.
void TestImportRun::asciiRoundTrip()
{
    StoreEnv env;
    env.start(RoundTripRecords(), Index({IndexEntry::Live(3), IndexEntry::Live(1), IndexEntry::Live(2)}));
    Show(env.db.prompter(), SaveAsciiCopy(env.db, env.view, AskThrough(env.db.prompter())));
    QVERIFY(QFile::rename(env.path("KUNDEN.DBK"), env.path("KOPIE.X.DBK")));
    QVERIFY(Write(env.path("KOPIE.WID"), "\x20\x09\x00"));

    // Too little room.
    env.db.freeSpace = 10;
    QVERIFY(!Show(env.db.prompter(), ImportAsciiDatabase(env.db, env.view, env.dir.path() + "/", "KOPIE.X.DBK",
                                                         AskThrough(env.db.prompter()))));
    QCOMPARE(env.prompter.lastText(), QStringLiteral("Der Speicherplatz ist nicht ausreichend!"));
    env.db.freeSpace = 1e9;
    env.prompter.clear();

    QVERIFY(Show(env.db.prompter(), ImportAsciiDatabase(env.db, env.view, env.dir.path() + "/", "KOPIE.X.DBK",
                                                        AskThrough(env.db.prompter()))));
    QCOMPARE(Read(env.path("KOPIE.WDB")), OemToAnsi(AnsiToOem(Read(env.wdb()))));
    QCOMPARE(env.db.basePath, env.path("KOPIE"));
    QCOMPARE(env.db.liveCount, 3);
    QCOMPARE(env.db.indexTable[1].recordNumber, 1);
    QCOMPARE(GetFileAttributes(env.wdb()), kAttrReadOnly);
    QVERIFY(env.prompter.messages.isEmpty());

    // A second import asks before the target is replaced; No keeps it.
    env.prompter.answers << MsgAnswer::No;
    QVERIFY(!Show(env.db.prompter(), ImportAsciiDatabase(env.db, env.view, env.dir.path() + "/", "KOPIE.X.DBK",
                                                         AskThrough(env.db.prompter()))));
    QCOMPARE(env.prompter.messages.first().text,
             QStringLiteral("KOPIE.WDB existiert schon!\r\nMöchten Sie diese überschreiben?"));
    QCOMPARE(env.db.basePath, env.path("KOPIE"));
}

QTEST_GUILESS_MAIN(TestImportRun)
#include "tst_importrun.moc"
