// The batch mode of the real program, started without a display: its
// exports byte for byte those of the window, an import, a label print to
// PDF, and the exit status and message of each kind of failure.

#include "JetFiles.h"
#include "FileFaults.h"
#include "LockedFile.h"
#include "MainWindowFixture.h"
#include "ModalSteps.h"
#include "PdfWords.h"
#include "TableExamples.h"

#include "BatchMode.h"
#include "BatchRun.h"
#include "Sanitizers.h"
#include "FileHelpers.h"

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

using namespace TestFiles;
using namespace TableExamples;

namespace {

struct BatchRun {
    int status = -1;
    QString out;
    QString err;
};

// The program with the arguments, without DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM, and with the changes of the environment given. A run that
// has not ended within the time (a window waiting for its user) is ended.
BatchRun RunProgram(const QStringList& args, const std::function<void(QProcessEnvironment&)>& change = {},
                    int timeoutMs = 120000, const QString& program = QStringLiteral(VENNACOR_PROGRAM))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    if (change)
        change(env);
    p.setProcessEnvironment(env);
    p.start(program, args);
    BatchRun run;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    if (p.exitStatus() != QProcess::NormalExit)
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

// The batch run in this process, where the file faults of the tests reach it.
BatchRun RunHere(const QStringList& args)
{
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    BatchRun run;
    run.status = RunBatch(args, out, err, false, &Batch::RunPrint);
    const auto text = [](FILE* f) {
        std::rewind(f);
        QByteArray bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, qsizetype(n));
        std::fclose(f);
        return QString::fromLocal8Bit(bytes);
    };
    run.out = text(out);
    run.err = text(err);
    return run;
}

} // namespace

// count addresses "Name0", "Name1" … (first name "Vor") in dir's KUNDEN.WDB,
// printed by the batch with "--print", what and the options into pdf.
BatchRun PrintNamed(const QTemporaryDir& dir, int count, const QStringList& what, const QString& pdf)
{
    std::vector<AddressRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(Person(QStringLiteral("Name%1").arg(i), QStringLiteral("Vor")));
    if (!Write(dir.filePath(QStringLiteral("KUNDEN.WDB")), Records(records)))
        return BatchRun{};
    return RunProgram(QStringList{QStringLiteral("--print")} + what +
                      QStringList{QStringLiteral("--pdf"), pdf, dir.filePath(QStringLiteral("KUNDEN.WDB"))});
}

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
    void abandonedReportFoldersRemoved();
    void failures_data();
    void failures();
    void readOnlyTarget();
    void failedExportKeepsEarlierFile_data();
    void failedExportKeepsEarlierFile();
    void leftoversBesideOutput();
    void unreadableIndex();
    void endOfOptions();
    void nameNotUtf8();
    void importWithinLimits_data();
    void importWithinLimits();
    void help();
    void windowCommandLine_data();
    void windowCommandLine();
    void windowStartRefused_data();
    void windowStartRefused();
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
    const QString pdf = dir.filePath(QStringLiteral("etiketten.pdf"));
    const BatchRun run = PrintNamed(dir, 30, options, pdf);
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
    const QString pdf = dir.filePath(QStringLiteral("etiketten.pdf"));
    const BatchRun run = PrintNamed(dir, 30, QStringList{QStringLiteral("labels")} + options, pdf);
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
    const QString pdf = dir.filePath(QStringLiteral("etiketten.pdf"));
    const BatchRun run = PrintNamed(dir, 3, QStringList{QStringLiteral("labels")} + options, pdf);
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
// What killed report runs left in the private temp folder goes with the
// next run: a report folder older than a minute that no run holds. One that
// a run holds, or that was just made, stays; the run leaves none of its own.
void TestBatch::abandonedReportFoldersRemoved()
{
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString temp = runtime.filePath(QStringLiteral("vennacor"));
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const auto plant = [&](const QString& name, bool old) {
        const QString folder = temp + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(Write(folder + QStringLiteral("/~TEMPREP.MDB"), QByteArray(4096, 'x')));
        if (old) {
            const utimbuf past{::time(nullptr) - 3600, ::time(nullptr) - 3600};
            QVERIFY(::utime(QFile::encodeName(folder).constData(), &past) == 0);
        }
    };
    plant(QStringLiteral("report-killed"), true);
    plant(QStringLiteral("report-holdit"), true);
    plant(QStringLiteral("report-justnw"), false);
    const int held = ::open(QFile::encodeName(temp + QStringLiteral("/report-holdit")).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);

    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WDB")), Records(ExampleRecords())));
    const BatchRun run = RunProgram(
        {QStringLiteral("--print"), QStringLiteral("report"), QStringLiteral("--pdf"),
         dir.filePath(QStringLiteral("r.pdf")), dir.filePath(QStringLiteral("KUNDEN.WDB"))},
        [&](QProcessEnvironment& env) { env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()); });
    ::close(held);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(QDir(temp).entryList({QStringLiteral("report-*")}, QDir::Dirs).join(QLatin1Char(',')),
             QStringLiteral("report-holdit,report-justnw"));
}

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
    // No password can be asked on the command line: the source says why.
    QTest::newRow("protected source") << QStringList{"--import", "access", "MDB", "--map", "Nachname=NACHNAME"} << 5
                                      << "Datenbank kann nicht importiert werden!\n"
                                         "Die Datenbank ist durch ein Kennwort geschützt!\n";
    QTest::newRow("damaged catalog") << QStringList{"--import", "access", "BROKEN", "--map", "Nachname=NACHNAME"} << 5
                                     << "Datenbank kann nicht importiert werden!\n"
                                        "Die Datei ist beschädigt oder hat ein unbekanntes Format. (";
    // A table cut short: what is whole is imported, and the status says the rest is not.
    QTest::newRow("table cut short") << QStringList{"--import", "dbase3", "CUT", "--map", "Nachname=NAME"} << 5
                                     << "Die Tabelle ist unvollständig!\n"
                                        "Angekündigt sind 2 Datensätze, vollständig vorhanden 1.\n";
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
    // The Access sources are made from a sample file written by Access.
    const QString mdb = dir.filePath(QStringLiteral("GESCHUTZT.MDB"));
    const QString broken = dir.filePath(QStringLiteral("KAPUTT.MDB"));
    if (args.contains(QLatin1String("MDB")) || args.contains(QLatin1String("BROKEN"))) {
        REQUIRE_SAMPLES();
        const QByteArray jet = Read(TestFiles::Sample(QStringLiteral("access/adressen16_jet4.mdb")));
        QVERIFY(Write(mdb, JetFiles::WithPassword(jet, QStringLiteral("Sesam"))));
        QByteArray damaged = jet;
        damaged[2 * 4096] = '\x01'; // the catalog page is no table definition
        QVERIFY(Write(broken, damaged));
    }
    const QString cut = dir.filePath(QStringLiteral("KURZ.DBF"));
    QVERIFY(Write(cut, TableExamples::TypedDbf({{"Meier"}, {"Schulz"}}).chopped(10)));
    for (QString& a : args)
        a = a == QLatin1String("DB")            ? wdb
            : a == QLatin1String("DAT")         ? dat
            : a == QLatin1String("MDB")         ? mdb
            : a == QLatin1String("BROKEN")      ? broken
            : a == QLatin1String("CUT")         ? cut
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

// A read of the database or a write or flush of the new file that fails:
// the status says so, the message is the export's own, and the earlier file
// is whole; nothing of the new one is left beside it.
void TestBatch::failedExportKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("message");
    // Reads: 1 the index, 2 the address shown on opening, 3 the export's first;
    // syncs: 1 the new file (the data file, only read, is never flushed).
    const auto read = int(FileFaults::Op::Read);
    const auto write = int(FileFaults::Op::Write);
    const auto sync = int(FileFaults::Op::Sync);
    const QString text = QStringLiteral("Abbruch der Datei-Konvertierung!\n");
    const QString word = QStringLiteral("Abbruch der Export-Funktion!\n");
    const QString table = QString(); // ExportErrorText: the system's text
    QTest::newRow("csv, read") << "csv" << read << 3 << EIO << text;
    QTest::newRow("csv, write") << "csv" << write << 1 << EIO << text;
    QTest::newRow("csv, sync") << "csv" << sync << 1 << EIO << text;
    QTest::newRow("vcard4, read") << "vcard4" << read << 3 << EIO << text;
    QTest::newRow("vcard4, disk full") << "vcard4" << write << 1 << ENOSPC << text;
    QTest::newRow("msword, read") << "msword" << read << 3 << EIO << word;
    QTest::newRow("msword, sync") << "msword" << sync << 1 << EIO << word;
    QTest::newRow("dbase4, read") << "dbase4" << read << 3 << EIO << table;
    QTest::newRow("dbase4, write") << "dbase4" << write << 1 << EIO << table;
    QTest::newRow("paradox5, read") << "paradox5" << read << 3 << EIO << table;
    QTest::newRow("paradox5, sync") << "paradox5" << sync << 1 << EIO << table;
    QTest::newRow("access20, read") << "access20" << read << 3 << EIO << table;
    QTest::newRow("access20, write") << "access20" << write << 1 << EIO << table;
}

void TestBatch::failedExportKeepsEarlierFile()
{
    QFETCH(QString, format);
    QFETCH(int, op);
    QFETCH(int, nth);
    QFETCH(int, err);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(Write(wdb, Records(ExampleRecords())));
    QVERIFY(Write(dir.filePath(QStringLiteral("KUNDEN.WID")), ExampleIndex()));
    QTemporaryDir elsewhere;
    const QString output = elsewhere.filePath(QStringLiteral("earlier.out"));
    const QByteArray earlier = QByteArrayLiteral("the earlier file, whole");
    QVERIFY(Write(output, earlier));

    FileFaults::Inject(FileFaults::Op(op), nth, err);
    const BatchRun run = RunHere({QStringLiteral("--export"), format, QStringLiteral("--output"), output, wdb});
    FileFaults::Clear();
    QCOMPARE(run.status, int(BatchExit::Failed));
    QVERIFY2(run.err.contains(message + SystemErrorText(err)), qPrintable(run.err));
    QVERIFY2(!run.out.contains(QStringLiteral("Geschrieben")), qPrintable(run.out));
    QCOMPARE(Read(output), earlier);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("earlier.out")});

    // Without the fault the same call replaces the file.
    const BatchRun again = RunHere({QStringLiteral("--export"), format, QStringLiteral("--output"), output, wdb});
    QVERIFY2(again.status == 0, qPrintable(again.err));
    QVERIFY(Read(output) != earlier);
}

// A run that was killed left its staged file beside the target: the next
// run removes it, and nothing that is not a staged file of the target.
void TestBatch::leftoversBesideOutput()
{
    QTemporaryDir dir;
    const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(Write(wdb, Records(ExampleRecords())));
    QTemporaryDir elsewhere;
    const QString output = elsewhere.filePath(QStringLiteral("shop.csv"));
    const QStringList kept{QStringLiteral("other.csv.~a1B2c3"), QStringLiteral("shop.csv.~a1B2c"),
                           QStringLiteral("shop.csv.bak")};
    for (const QString& name : kept + QStringList{QStringLiteral("shop.csv.~a1B2c3")})
        QVERIFY(Write(elsewhere.filePath(name), QByteArrayLiteral("left")));
    const BatchRun run = RunProgram(
        {QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--output"), output, wdb});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QStringList expected = kept + QStringList{QStringLiteral("shop.csv")};
    expected.sort();
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// An index file that cannot be read is a read error: no export in the order
// of the data file, no "damaged index", and the index file stays.
void TestBatch::unreadableIndex()
{
    QTemporaryDir dir;
    const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(Write(wdb, Records(ExampleRecords())));
    const QString wid = dir.filePath(QStringLiteral("KUNDEN.WID"));
    QVERIFY(Write(wid, ExampleIndex()));
    FileFaults::Inject(FileFaults::Op::Read, 1, EIO);
    const BatchRun run = RunHere({QStringLiteral("--export"), QStringLiteral("csv"), wdb});
    FileFaults::Clear();
    QCOMPARE(run.status, int(BatchExit::Failed));
    QVERIFY2(run.err.contains(QStringLiteral("Die Index-Datei ") + wid +
                              QStringLiteral("\nkann nicht gelesen werden!\n") + SystemErrorText(EIO)),
             qPrintable(run.err));
    QVERIFY(!run.err.contains(QStringLiteral("beschädigt")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("KUNDEN.CSV"))));
    QCOMPARE(Read(wid), ExampleIndex());
}

// "--" ends the options: a database whose name begins with "-" is exported,
// and before "--" the batch options still count; after it they are names.
void TestBatch::endOfOptions()
{
    QTemporaryDir dir;
    QVERIFY(Write(dir.filePath(QStringLiteral("-KUNDEN.WDB")), Records(ExampleRecords())));
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const BatchRun run = RunHere({QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--output"),
                                  QStringLiteral("out.csv"), QStringLiteral("--"), QStringLiteral("-KUNDEN.WDB")});
    QDir::setCurrent(cwd);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY(Read(dir.filePath(QStringLiteral("out.csv"))).startsWith("\" 1\","));
    QVERIFY(IsBatchInvocation(
        {QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--"), QStringLiteral("-K.WDB")}));
    QVERIFY(!IsBatchInvocation({QStringLiteral("--"), QStringLiteral("--export")}));
    QVERIFY(!IsBatchInvocation({QStringLiteral("--"), QStringLiteral("--help")}));
    // A second database after "--" is one too many, as without it.
    const BatchRun two = RunHere({QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--"),
                                  QStringLiteral("--output"), QStringLiteral("x.csv")});
    QCOMPARE(two.status, int(BatchExit::Usage));
}

// A name in bytes that are no UTF-8 is refused for what it is, not reported
// missing.
void TestBatch::nameNotUtf8()
{
    QTemporaryDir dir;
    const QByteArray name = QFile::encodeName(dir.path()) + "/K\xFCNDEN.WDB";
    {
        QFile file;
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        const QByteArray bytes = Records(ExampleRecords());
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    // The shell makes the byte; the program gets it as it is.
    const BatchRun run = RunProgram({QStringLiteral("-c"),
                                     QStringLiteral("exec \"$0\" --export csv \"$1/K$(printf '\\374')NDEN.WDB\""),
                                     QStringLiteral(VENNACOR_PROGRAM), dir.path()},
                                    {}, 120000, QStringLiteral("/bin/sh"));
    QCOMPARE(run.status, int(BatchExit::Usage));
    QVERIFY2(run.err.contains(QStringLiteral("ist kein gültiger UTF-8-Text")), qPrintable(run.err));
    QVERIFY(!run.err.contains(QStringLiteral("nicht vorhanden")));
}

// A dBASE III table of n records with a name and a memo field, every memo
// pointing at block 1 of a memo file of memoSize bytes without an end mark.
QByteArray MemoTable(int n)
{
    QByteArray out(32, '\0');
    out[0] = '\x83';
    out[1] = char(124);
    out[2] = 1;
    out[3] = 1;
    const auto le = [&out](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    le(4, quint32(n), 4);
    le(8, 32 + 2 * 32 + 1, 2);
    le(10, 1 + 10 + 10, 2);
    for (const auto& [name, type] : {std::pair{"NAME", 'C'}, std::pair{"NOTIZ", 'M'}}) {
        QByteArray d(32, '\0');
        d.replace(0, qsizetype(qstrlen(name)), name);
        d[11] = type;
        d[16] = 10;
        out += d;
    }
    out += '\x0D';
    for (int i = 0; i < n; ++i)
        out += " Meier     " + QByteArray("         1");
    out += '\x1A';
    return out;
}

// Hostile address books and tables imported by the real program under a
// limit of its address space or of its CPU time: a bound, not a timing.
void TestBatch::importWithinLimits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("records");
    QTest::addColumn<QByteArray>("first"); // the first record starts with it
    QTest::newRow("20 MB CSV of tiny rows") << "csv-utf8"
                                            << "rows"
                                            << "--as=536870912" << 20000 << QByteArray("a ");
    QTest::newRow("30 MB of commas") << "csv-utf8"
                                     << "commas"
                                     << "--as=536870912" << 1 << QByteArray("b ");
    QTest::newRow("30 MB of tiny vCard properties") << "vcard"
                                                    << "properties"
                                                    << "--as=536870912" << 1 << QByteArray("Meier ");
    QTest::newRow("1 MB quoted-printable value") << "vcard"
                                                 << "qp"
                                                 << "--cpu=10" << 1 << QByteArray("Meier ");
    QTest::newRow("20000 memos without end mark") << "dbase3"
                                                  << "memo"
                                                  << "--cpu=10" << 20000 << QByteArray("Meier ");
}

void TestBatch::importWithinLimits()
{
    if (kAddressSanitizer)
        QSKIP("the address sanitizer reserves more address space than the limit allows");
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, limit);
    QFETCH(int, records);
    QFETCH(QByteArray, first);
    QTemporaryDir dir;
    QString source;
    QStringList map;
    if (file == QLatin1String("rows")) {
        source = dir.filePath(QStringLiteral("ROWS.CSV"));
        QVERIFY(Write(source, "Nachname\n" + QByteArray("a\n").repeated(10'000'000)));
    } else if (file == QLatin1String("commas")) {
        source = dir.filePath(QStringLiteral("COMMAS.CSV"));
        QVERIFY(Write(source, "Nachname\nb" + QByteArray(30'000'000, ',') + "\n"));
    } else if (file == QLatin1String("properties")) {
        source = dir.filePath(QStringLiteral("MANY.VCF"));
        QVERIFY(Write(source, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Meier\r\n" +
                                  QByteArray("EMAIL:a\r\n").repeated(3'300'000) + "END:VCARD\r\n"));
    } else if (file == QLatin1String("qp")) {
        source = dir.filePath(QStringLiteral("QP.VCF"));
        QVERIFY(Write(source, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Meier\r\nNOTE;ENCODING=QUOTED-PRINTABLE:" +
                                  QByteArray("=41=\r\n").repeated(180'000) + "B\r\nEND:VCARD\r\n"));
    } else {
        source = dir.filePath(QStringLiteral("MEMO.DBF"));
        QVERIFY(Write(source, MemoTable(records)));
        QByteArray memo(8 << 20, 'x');
        memo.replace(0, 4, QByteArray("\x02\0\0\0", 4));
        QVERIFY(Write(dir.filePath(QStringLiteral("MEMO.DBT")), memo));
        map = QStringList{QStringLiteral("--map"), QStringLiteral("Nachname=NAME"), QStringLiteral("Notiz=NOTIZ")};
    }
    const BatchRun run = RunProgram(QStringList{limit, QStringLiteral("--"), QStringLiteral(VENNACOR_PROGRAM),
                                                QStringLiteral("--import"), kind, source} +
                                        map,
                                    {}, 120000, QStringLiteral("prlimit"));
    QVERIFY2(run.status == 0, qPrintable(QString::number(run.status) + run.err));
    const QByteArray data = Read(QFileInfo(source).path() + QLatin1Char('/') + QFileInfo(source).baseName() +
                                 QStringLiteral(".WDB"));
    QCOMPARE(data.size(), records * 450);
    QVERIFY2(data.startsWith(first), data.left(40).constData());
    if (file == QLatin1String("qp")) // Notiz: the decoded value, cut to 30
        QCOMPARE(data.mid(14 * 30, 30), QByteArray(30, 'A'));
    if (file == QLatin1String("memo"))
        QCOMPARE(data.mid(14 * 30, 30), QByteArray(30, 'x'));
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

using Env = QMap<QString, QString>;

void TestBatch::windowCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("unknown");
    QTest::newRow("a database") << QStringList{"/tmp/KUNDEN.WDB"} << "/tmp/KUNDEN.WDB"
                                << "";
    QTest::newRow("a name with blanks") << QStringList{"/tmp/Meine", "KUNDEN.WDB"} << "/tmp/Meine KUNDEN.WDB"
                                        << "";
    QTest::newRow("none") << QStringList{} << ""
                          << "";
    QTest::newRow("Qt's options") << QStringList{"-platform",     "xcb",      "--display", ":1",   "-reverse",
                                                 "-style=fusion", "-session", "1a2b",      "K.WDB"}
                                  << "K.WDB"
                                  << "";
    QTest::newRow("long option") << QStringList{"--bogus", "K.WDB"} << "K.WDB"
                                 << "--bogus";
    QTest::newRow("short option") << QStringList{"K.WDB", "-h"} << "K.WDB"
                                  << "-h";
    QTest::newRow("a lone hyphen") << QStringList{"-"} << ""
                                   << "-";
    QTest::newRow("Qt's option without its value") << QStringList{"-platform"} << ""
                                                   << "-platform";
    QTest::newRow("after --") << QStringList{"--", "-K.WDB", "--x"} << "-K.WDB --x"
                              << "";
}

void TestBatch::windowCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, database);
    QFETCH(QString, unknown);
    const WindowCommandLine line = ParseWindowCommandLine(args);
    QCOMPARE(line.database, database);
    QCOMPARE(line.unknownOption, unknown);
}

// The window mode refuses what it cannot do, the way command-line programs
// do: an unknown option with the hint to --help, a start without a display
// with the batch options; status 1 and no window.
void TestBatch::windowStartRefused_data()
{
    const QString noDisplay = QStringLiteral(
        "Das Fenster von Vennacor braucht einen Bildschirm, es ist aber keiner erreichbar "
        "(DISPLAY oder WAYLAND_DISPLAY).\n"
        "Ohne Bildschirm laufen Export, Import und Druck mit --export, --import und --print.\n"
        "Aufruf: vennacor --help\n");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Env>("env");
    QTest::addColumn<QString>("message");
    const Env screen{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
    QTest::newRow("--bogus") << QStringList{"--bogus"} << screen
                             << "Unbekannte Option: --bogus\nAufruf: vennacor --help\n";
    QTest::newRow("-h") << QStringList{"-h"} << screen << "Unbekannte Option: -h\nAufruf: vennacor --help\n";
    QTest::newRow("-h beside a database")
        << QStringList{"DB", "-h"} << screen << "Unbekannte Option: -h\nAufruf: vennacor --help\n";
    QTest::newRow("--bogus without display")
        << QStringList{"--bogus"} << Env{} << "Unbekannte Option: --bogus\nAufruf: vennacor --help\n";
    QTest::newRow("no display") << QStringList{} << Env{} << noDisplay;
    QTest::newRow("no display, a database") << QStringList{"DB"} << Env{} << noDisplay;
    QTest::newRow("display not reachable")
        << QStringList{"DB"} << Env{{QStringLiteral("DISPLAY"), QStringLiteral(":4711")}} << noDisplay;
}

void TestBatch::windowStartRefused()
{
    QFETCH(QStringList, args);
    QFETCH(Env, env);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(Write(wdb, Records(ExampleRecords())));
    const QByteArray before = Read(wdb);
    const QFileDevice::Permissions mode = QFileInfo(wdb).permissions();
    for (QString& a : args)
        if (a == QLatin1String("DB"))
            a = wdb;
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const BatchRun run = RunProgram(
        args,
        [&env](QProcessEnvironment& e) {
            for (auto it = env.cbegin(); it != env.cend(); ++it)
                e.insert(it.key(), it.value());
        },
        20000);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, message);
    QCOMPARE(run.out, QString());
    // The database was not opened.
    QCOMPARE(Read(wdb), before);
    QCOMPARE(QFileInfo(wdb).permissions(), mode);
}

QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
