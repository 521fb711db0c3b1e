// The batch mode of the real program, started without a display: its
// exports byte for byte those of the window, an import, a label print to
// PDF, and the exit status and message of each kind of failure.

#include "LockedFile.h"
#include "MainWindowFixture.h"
#include "ModalSteps.h"
#include "PdfWords.h"
#include "TableExamples.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

using namespace TestFiles;
using namespace TableExamples;

namespace {

struct BatchRun {
    int status = -1;
    QString out;
    QString err;
};

// The program with the arguments, without DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM, and with the changes of the environment given.
BatchRun RunProgram(const QStringList& args, const std::function<void(QProcessEnvironment&)>& change = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (change)
        change(env);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VENNACOR_PROGRAM), args);
    BatchRun run;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = p.exitCode();
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// Every file of the folder but the database's own, by name.
QMap<QString, QByteArray> Outputs(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString ext = f.suffix().toUpper();
        if (ext == QLatin1String("WDB") || ext == QLatin1String("WID") || ext == QLatin1String("INI") ||
            f.fileName().startsWith(QLatin1String("SERBRIEF")))
            continue;
        files.insert(f.fileName(), Read(f.absoluteFilePath()));
    }
    return files;
}

void RemoveOutputs(const QString& folder)
{
    for (const QString& name : Outputs(folder).keys()) {
        const QString path = folder + QLatin1Char('/') + name;
        ::chmod(QFile::encodeName(path).constData(), 0644);
        QFile::remove(path);
    }
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportsAsTheWindow_data();
    void exportsAsTheWindow();
    void exportToOutput();
    void importMergeData();
    void addressBookRoundTrip_data();
    void addressBookRoundTrip();
    void labelsToPdf_data();
    void labelsToPdf();
    void labelRangeAndMargins_data();
    void labelRangeAndMargins();
    void labelPaperAndStart_data();
    void labelPaperAndStart();
    void reportWithoutWorkFolder();
    void failures_data();
    void failures();
    void readOnlyTarget();
    void help();
};

void TestBatch::exportsAsTheWindow_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("pane"); // the selection pane comes up first
    QTest::addColumn<QString>("format");
    QTest::newRow("MS-Word") << "M_Export_1" << true << "msword";
    QTest::newRow("WordPerfect") << "M_Export_2" << true << "wordperfect";
    QTest::newRow("Ami Pro") << "M_Export_3" << true << "amipro";
    QTest::newRow("Dokument-Tabelle") << "M_Export_4" << true << "tabelle";
    QTest::newRow("Vennacor-Format (ASCII)") << "M_Export_6" << false << "vennacor";
    QTest::newRow("CSV") << "M_Export_7" << true << "csv";
    QTest::newRow("DIF") << "M_Export_8" << true << "dif";
    QTest::newRow("vCard 4.0") << "M_Export_VCard40" << true << "vcard4";
    QTest::newRow("vCard 3.0") << "M_Export_VCard30" << true << "vcard3";
    QTest::newRow("UTF-8 CSV") << "M_Export_Utf8Csv" << true << "csv-utf8";
    QTest::newRow("MS-Access 1.1") << "M_ExportAccess11" << false << "access11";
    QTest::newRow("MS-Access 2.0") << "M_ExportAccess20" << false << "access20";
    const char* formats[] = {"dbase3",   "dbase4",   "dbase5",   "foxpro20", "foxpro25",
                             "foxpro26", "foxpro30", "paradox3", "paradox4", "paradox5"};
    for (int i = 0; i < 10; ++i)
        QTest::newRow(formats[i]) << QStringLiteral("M_ExportFormat_%1").arg(i) << false << formats[i];
}

// The window exports first; its files are kept aside and removed, then the
// batch writes the same files in the same place.
void TestBatch::exportsAsTheWindow()
{
    // The Access file carries its creation time: one fixed time for both.
    qputenv("SOURCE_DATE_EPOCH", "1766232000");
    QFETCH(QString, action);
    QFETCH(bool, pane);
    QFETCH(QString, format);
    Program p;
    QVERIFY(p.startOn(Records(ExampleRecords()), ExampleIndex()));
    if (pane)
        PressInModal("frmAdrAuswahl", "BefExportStart_0");
    auto* item = p.find<QAction>(action);
    QVERIFY(item);
    item->trigger();
    QVERIFY(p.window->CloseSequence(false));
    p.window.reset();
    const QMap<QString, QByteArray> byWindow = Outputs(p.dir.path());
    QVERIFY(!byWindow.isEmpty());
    RemoveOutputs(p.dir.path());

    const BatchRun run = RunProgram({QStringLiteral("--export"), format, p.wdb()});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(Outputs(p.dir.path()), byWindow);
}

void TestBatch::exportToOutput()
{
    QTemporaryDir dir;
    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WDB")), Records(ExampleRecords())));
    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WID")), ExampleIndex()));
    QTemporaryDir elsewhere;
    const QString output = elsewhere.filePath(QStringLiteral("shop.csv"));
    QVERIFY(Write(output, QByteArrayLiteral("last night's file")));
    const BatchRun run = RunProgram({QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--from"),
                                     QStringLiteral("2"), QStringLiteral("--segments"), QStringLiteral("nachname,ort"),
                                     QStringLiteral("--output"), output, dir.filePath(QStringLiteral("KUNDEN.WDB"))});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QByteArray csv = Read(output);
    QCOMPARE(csv.count("\r\n"), 2); // positions 2 and 3
    QVERIFY(csv.startsWith("\" 2\",\"M\xFCller")); // record 1 is at position 2
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("KUNDEN.CSV"))));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("shop.csv")});
}

// Merge data written by the batch's own MS-Word export, imported back with
// a mapping by field names and by number.
void TestBatch::importMergeData()
{
    QTemporaryDir dir;
    const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(Write(wdb, Records(ExampleRecords())));
    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WID")), ExampleIndex()));
    QCOMPARE(RunProgram({QStringLiteral("--export"), QStringLiteral("msword"), wdb}).status, 0);
    const QString source = dir.filePath(QStringLiteral("WORT.DAT"));
    QVERIFY(QFile::rename(dir.filePath(QStringLiteral("KUNDEN.DAT")), source));

    const BatchRun run = RunProgram({QStringLiteral("--import"), QStringLiteral("msword"), source,
                                     QStringLiteral("--map"), QStringLiteral("Nachname=Nachname"),
                                     QStringLiteral("Straße=Straße"), QStringLiteral("Notiz=Notiz"),
                                     QStringLiteral("--map"), QStringLiteral("vorname=#4")});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QByteArray data = Read(dir.filePath(QStringLiteral("WORT.WDB")));
    QCOMPARE(data.size(), 3 * kRecordSize);
    // In index order: "Erster", then "Müller" with his street and note.
    QVERIFY(data.startsWith("Erster"));
    QVERIFY(data.contains("M\xFCller"));
    QVERIFY(data.contains("Gro\xDF"
                          "e Stra\xDF"
                          "e 7"));
    QVERIFY(data.contains("J\xFCrgen"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("WORT.KOR"))));
}

void TestBatch::addressBookRoundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("vCard 4.0") << "vcard4"
                               << "vcard"
                               << "KUNDEN.VCF";
    QTest::newRow("vCard 3.0") << "vcard3"
                               << "vcard"
                               << "KUNDEN.VCF";
    QTest::newRow("UTF-8 CSV") << "csv-utf8"
                               << "csv-utf8"
                               << "KUNDEN-UTF8.CSV";
}

// Exported and imported back by the batch: the identical data file.
void TestBatch::addressBookRoundTrip()
{
    QFETCH(QString, format);
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(Write(wdb, Records(ExampleRecords())));
    QCOMPARE(RunProgram({QStringLiteral("--export"), format, wdb}).status, 0);
    const QString source = dir.filePath(QStringLiteral("RUND.") + QFileInfo(file).suffix());
    QVERIFY(QFile::rename(dir.filePath(file), source));
    const BatchRun run = RunProgram({QStringLiteral("--import"), kind, source});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(Read(dir.filePath(QStringLiteral("RUND.WDB"))), Read(wdb));
}

void TestBatch::labelsToPdf_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("pages");
    // The own layout's default of 7 rows and 2 columns, and two sheets.
    QTest::newRow("own layout") << QStringList{"labels"} << 3;
    QTest::newRow("2 x 7 sheet") << QStringList{"labels", "--sheet", "2x7"} << 3;
    QTest::newRow("4 x 10 sheet") << QStringList{"labels", "--sheet", "4x10"} << 1;
    QTest::newRow("report") << QStringList{"report"} << 0;
}

// 30 addresses printed into a PDF file.
void TestBatch::labelsToPdf()
{
    QFETCH(QStringList, options);
    QFETCH(int, pages);
    QTemporaryDir dir;
    std::vector<AddressRecord> records;
    for (int i = 0; i < 30; ++i)
        records.push_back(Person(QStringLiteral("Name%1").arg(i), QStringLiteral("Vor")));
    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WDB")), Records(records)));
    const QString pdf = dir.filePath(QStringLiteral("etiketten.pdf"));
    const BatchRun run = RunProgram(
        QStringList{QStringLiteral("--print")} + options +
        QStringList{QStringLiteral("--pdf"), pdf, dir.filePath(QStringLiteral("KUNDEN.WDB"))});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QString words = PdfText(pdf);
    QVERIFY(words.contains(QStringLiteral("Name0")) && words.contains(QStringLiteral("Name29")));
    if (pages == 0)
        return;
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(30000));
    QVERIFY(QString::fromLatin1(info.readAllStandardOutput())
                .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));
}

void TestBatch::labelRangeAndMargins_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("printed"); // empty: nothing to print
    const QStringList firstThree{"Name0", "Name1", "Name2"};
    // The range is corrected once, as in the label pane and the chooser:
    // 7 to 3 becomes 1 to 3; 50 to 60 of 30 becomes 50 to 30, nothing.
    QTest::newRow("own 7..3") << QStringList{"--from", "7", "--to", "3"} << firstThree;
    QTest::newRow("sheet 7..3") << QStringList{"--sheet", "2x7", "--from", "7", "--to", "3"} << firstThree;
    QTest::newRow("own 50..60") << QStringList{"--from", "50", "--to", "60"} << QStringList();
    QTest::newRow("sheet 50..60") << QStringList{"--sheet", "3x8", "--from", "50", "--to", "60"} << QStringList();
    // A margin with a decimal comma, alone or in a list.
    QTest::newRow("left 0,70") << QStringList{"--left", "0,70", "--to", "3"} << firstThree;
    QTest::newRow("top 1,4;5,5") << QStringList{"--top", "1,4;5,5", "--to", "3"} << firstThree;
}

void TestBatch::labelRangeAndMargins()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, printed);
    QTemporaryDir dir;
    std::vector<AddressRecord> records;
    for (int i = 0; i < 30; ++i)
        records.push_back(Person(QStringLiteral("Name%1").arg(i), QStringLiteral("Vor")));
    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WDB")), Records(records)));
    const QString pdf = dir.filePath(QStringLiteral("etiketten.pdf"));
    const BatchRun run = RunProgram(
        QStringList{QStringLiteral("--print"), QStringLiteral("labels")} + options +
        QStringList{QStringLiteral("--pdf"), pdf, dir.filePath(QStringLiteral("KUNDEN.WDB"))});
    if (printed.isEmpty()) {
        QCOMPARE(run.status, 5);
        QVERIFY2(run.err.contains(QStringLiteral("Es gibt nichts zu drucken.")), qPrintable(run.err));
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QString words = PdfText(pdf);
    for (const QString& name : printed)
        QVERIFY2(words.contains(name), qPrintable(name));
    QVERIFY(!words.contains(QStringLiteral("Name3")));
    if (options.contains(QStringLiteral("0,70"))) {
        // The left column 0,70 cm (397 twips) from the sheet's edge, less the
        // PDF's offset of 4 twips.
        const QList<PdfPage> pages = PdfPages(pdf);
        QVERIFY(!pages.isEmpty());
        const auto first = std::find_if(pages.first().begin(), pages.first().end(),
                                        [](const PdfWord& w) { return w.text == QLatin1String("Vor"); });
        QVERIFY(first != pages.first().end());
        QVERIFY2(qAbs(first->x0 - 393) < 5, qPrintable(QString::number(first->x0)));
    }
}

void TestBatch::labelPaperAndStart_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSizeF>("page"); // points
    QTest::addColumn<QPointF>("cell5"); // where the fifth label of the sheet begins, points
    // The own layout's defaults: the third row (9,60 cm), the left column
    // (0,70 cm), from the Letter sheet's edges.
    QTest::newRow("own, letter") << QStringList{"--paper", "letter", "--start", "5"} << QSizeF(612, 792)
                                 << QPointF(0.7 * 567 / 20, 9.6 * 567 / 20);
    QTest::newRow("own, A4") << QStringList{"--paper", "A4", "--start", "5"} << QSizeF(595, 842)
                             << QPointF((0.7 * 567 - 4) / 20, 9.6 * 567 / 20);
    // 2 x 7: the third row of 41 mm below the 5 mm top margin, scaled by
    // 279.4 / 297 onto Letter and centred across it.
    const double f = 279.4 / 297;
    QTest::newRow("2x7, letter") << QStringList{"--sheet", "2x7", "--paper", "letter", "--start", "5"}
                                 << QSizeF(612, 792) << QPointF((612 - 595 * f) / 2, (5 + 2 * 41) * 72 / 25.4 * f);
}

// --paper and --start as the label pane and the chooser take them: the
// first address in the fifth label of the first sheet, pages of the paper.
void TestBatch::labelPaperAndStart()
{
    QFETCH(QStringList, options);
    QFETCH(QSizeF, page);
    QFETCH(QPointF, cell5);
    QTemporaryDir dir;
    std::vector<AddressRecord> records;
    for (int i = 0; i < 3; ++i)
        records.push_back(Person(QStringLiteral("Name%1").arg(i), QStringLiteral("Vor")));
    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WDB")), Records(records)));
    const QString pdf = dir.filePath(QStringLiteral("etiketten.pdf"));
    const BatchRun run = RunProgram(
        QStringList{QStringLiteral("--print"), QStringLiteral("labels")} + options +
        QStringList{QStringLiteral("--pdf"), pdf, dir.filePath(QStringLiteral("KUNDEN.WDB"))});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(PdfPageSizes(pdf), QList<QSizeF>{page});
    const QList<PdfPage> pages = PdfPages(pdf);
    QVERIFY(!pages.isEmpty());
    // The first word printed is the first address's; it lies in cell 5
    // (below the cell's top by the inset and the empty recipient lines;
    // every cell here is over 100 pt high).
    double top = 1e9, left = 1e9;
    for (const PdfWord& w : pages.first())
        if (w.y0 / 20 < top - 0.5 || (qAbs(w.y0 / 20 - top) <= 0.5 && w.x0 / 20 < left)) {
            top = w.y0 / 20;
            left = w.x0 / 20;
        }
    QVERIFY2(left >= cell5.x() - 1 && left < cell5.x() + 15 && top >= cell5.y() - 1 && top < cell5.y() + 100,
             qPrintable(QStringLiteral("%1, %2").arg(left).arg(top)));
}

// A report run whose temp folder cannot be made stops with a message and
// writes no work file anywhere (not into the root or the current folder).
void TestBatch::reportWithoutWorkFolder()
{
    QTemporaryDir dir;
    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WDB")), Records(ExampleRecords())));
    // A file where the folders would be: nothing can be made beneath it.
    const QString missing = dir.filePath(QStringLiteral("kein-ordner"));
    QVERIFY(Write(missing, "x"));
    for (const QString& what : {QStringLiteral("report"), QStringLiteral("labels")}) {
        QStringList args{QStringLiteral("--print"), what};
        if (what == QLatin1String("labels"))
            args << QStringLiteral("--sheet") << QStringLiteral("2x7");
        const BatchRun run = RunProgram(args + QStringList{QStringLiteral("--pdf"),
                                                           dir.filePath(QStringLiteral("r.pdf")),
                                                           dir.filePath(QStringLiteral("KUNDEN.WDB"))},
                                        [&](QProcessEnvironment& env) {
                                            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
                                            env.insert(QStringLiteral("TMPDIR"), missing);
                                            env.insert(QStringLiteral("XDG_CONFIG_HOME"), missing);
                                            env.insert(QStringLiteral("HOME"), missing);
                                        });
        QCOMPARE(run.status, 5);
        QVERIFY2(run.err.contains(QStringLiteral("Der Arbeitsordner für den Report kann nicht angelegt werden!")),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(QStringLiteral("/~TEMPREP.MDB")));
        QVERIFY(!QFile::exists(QStringLiteral("~TEMPREP.MDB")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("r.pdf"))));
    }
}

void TestBatch::failures_data()
{
    QTest::addColumn<QStringList>("args"); // "DB" stands for the database
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown format") << QStringList{"--export", "xls", "DB"} << 1 << "Unbekanntes Export-Format: xls";
    QTest::newRow("unknown option") << QStringList{"--export", "csv", "--colour", "DB"} << 1
                                    << "Unbekannte Option: --colour";
    QTest::newRow("missing database") << QStringList{"--export", "csv", "NICHTDA.WDB"} << 2 << "ist nicht vorhanden!";
    QTest::newRow("malformed map") << QStringList{"--import", "msword", "DAT", "--map", "Hausnummer=#1"} << 1
                                   << "Ungültige Zuordnung: Hausnummer=#1";
    QTest::newRow("map without field") << QStringList{"--import", "msword", "DAT", "--map", "Ort"} << 1
                                       << "Ungültige Zuordnung: Ort";
    QTest::newRow("locked database") << QStringList{"--export", "csv", "DB"} << 3 << "wird bereits bearbeitet!";
    QTest::newRow("unknown paper") << QStringList{"--print", "labels", "--paper", "a3", "--pdf", "x.pdf", "DB"} << 1
                                   << "--paper braucht a4 oder letter.";
    QTest::newRow("start for the list") << QStringList{"--print", "list", "--start", "3", "--pdf", "x.pdf", "DB"} << 1
                                        << "--paper und --start gelten für labels.";
    QTest::newRow("start no number") << QStringList{"--print", "labels", "--start", "V", "--pdf", "x.pdf", "DB"} << 1
                                     << "--start brauchen ganze Zahlen.";
}

void TestBatch::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(Write(wdb, Records(ExampleRecords())));
    const QString dat = dir.filePath(QStringLiteral("QUELLE.DAT"));
    QVERIFY(Write(dat, QByteArrayLiteral("Name;Ort\r\nMeier;Ulm\r\n")));
    for (QString& a : args)
        a = a == QLatin1String("DB")            ? wdb
            : a == QLatin1String("DAT")         ? dat
            : a.endsWith(QLatin1String(".WDB")) ? dir.filePath(a)
                                                : a;
    // The locked case: another program holds the data file.
    LockedFile holder;
    if (QByteArray(QTest::currentDataTag()) == "locked database") {
        holder = LockedFile::Open(wdb);
        QVERIFY(holder.isOpen());
    }
    const QByteArray before = Read(wdb);
    const BatchRun run = RunProgram(args);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(Read(wdb), before);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("KUNDEN.CSV"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("QUELLE.WDB"))));
}

void TestBatch::readOnlyTarget()
{
    REQUIRE_WRITE_BITS();
    QTemporaryDir dir;
    const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(Write(wdb, Records(ExampleRecords())));
    QTemporaryDir closed;
    QVERIFY(::chmod(QFile::encodeName(closed.path()).constData(), 0555) == 0);
    const BatchRun run = RunProgram({QStringLiteral("--export"), QStringLiteral("dbase4"), QStringLiteral("--output"),
                                     closed.filePath(QStringLiteral("K.DBF")), wdb});
    ::chmod(QFile::encodeName(closed.path()).constData(), 0755);
    QCOMPARE(run.status, 4);
    QVERIFY2(run.err.contains(QStringLiteral("ist schreibgeschützt!")), qPrintable(run.err));
    QVERIFY(QDir(closed.path()).isEmpty());
}

void TestBatch::help()
{
    const BatchRun run = RunProgram({QStringLiteral("--help")});
    QCOMPARE(run.status, 0);
    for (const char* text :
         {"--export", "--import", "--print", "Beispiel:", "Rückgabewerte", "3  Datenbank wird bereits",
          "[--paper a4|letter] [--start N]", "vom Etikett --start N des ersten Bogens an"})
        QVERIFY2(run.out.contains(QString::fromUtf8(text)), text);
    QVERIFY(RunProgram({QStringLiteral("--version")}).out.startsWith(QStringLiteral("Vennacor ")));
}

QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
