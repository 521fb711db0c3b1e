// The program's entry as the loader sees it: --version, --help, the exports
// and imports load no window, print, network or CUPS library, nor SQLite or
// pxlib (LD_DEBUG=files of the real program); a job that needs one of those
// two loads it then, and says in German when it cannot; --print and the
// window load the window module from beside the program; a missing or
// broken module is said in German with exit status 1, and the jobs that
// need none still run.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "ChildProcess.h"
#include "ParadoxPassword.h"

namespace {

using Run = ProgramRun;

// The program run with args in folder; loaderLog: the loader's list of the
// files it loads (LD_DEBUG=files) goes into it.
Run Execute(const QString& program, const QStringList& args, const QString& folder, QString* loaderLog = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QTemporaryDir logs;
    if (loaderLog) {
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), logs.filePath(QStringLiteral("loader")));
    }
    Run run = RunProgram(program, args, env, folder);
    if (run.exitCode == -1)
        return run;
    if (loaderLog) {
        // One file per process: LD_DEBUG_OUTPUT.<pid>.
        for (const QString& name : QDir(logs.path()).entryList(QDir::Files)) {
            QFile log(logs.filePath(name));
            if (log.open(QIODevice::ReadOnly))
                *loaderLog += QString::fromLocal8Bit(log.readAll());
        }
    }
    return run;
}

// The libraries the loader loaded ("file=NAME [0];  needed by …" and
// "file=PATH [0];  dynamically loaded by …").
QStringList LoadedFiles(const QString& loaderLog)
{
    static const QRegularExpression file(QStringLiteral("file=(\\S+)\\s+\\[\\d+\\];\\s+(needed|dynamically loaded)"));
    QStringList files;
    for (auto it = file.globalMatch(loaderLog); it.hasNext();)
        files << it.next().captured(1);
    files.removeDuplicates();
    return files;
}

const QRegularExpression kWindowLibraries(
    QStringLiteral("libQt6(Gui|Widgets|PrintSupport|Network|DBus|XcbQpa|OpenGL)|libcups|libfontconfig|libfreetype|"
                   "libxcb|libX11|libGL|libEGL|vennacor-windows"));

// Loaded only by the runs that need them: SQLite (the report's work file),
// pxlib (encrypted Paradox tables) and what pxlib pulls in.
const QRegularExpression kOnDemandLibraries(
    QStringLiteral("libsqlite3|libpx\\.|libgsf|libxml2|libgio|libgobject|libselinux|libmount|libblkid"));

const QString kVCard = QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nN:Meyer;Hans;;Dr.;\nFN:Dr. Hans Meyer\n"
                                      "ADR:;;Hauptstr. 1;Ulm;;89073;Deutschland\nEND:VCARD\n");

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program alone in a folder of its own, with module beside it (none
// when module is empty); its path.
QString LoneProgram(const QTemporaryDir& dir, const QString& module)
{
    const QString program = dir.filePath(QStringLiteral("vennacor"));
    if (!QFile::copy(QStringLiteral(VENNACOR_PROGRAM), program))
        return QString();
    if (!module.isEmpty() && !QFile::copy(module, dir.filePath(QStringLiteral("vennacor-windows.so"))))
        return QString();
    return program;
}

} // namespace

class TestEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void coreJobsLoadNoWindowLibraries_data();
    void coreJobsLoadNoWindowLibraries();
    void jobsLoadWhatTheyNeed_data();
    void jobsLoadWhatTheyNeed();
    void printLoadsTheWindowModule();
    void missingOrBrokenModuleIsSaid_data();
    void missingOrBrokenModuleIsSaid();

private:
    QTemporaryDir work_;
    QString database_;
    QString paradox_; // the database exported as a Paradox table
};

void TestEntry::initTestCase()
{
    QVERIFY(work_.isValid());
    // A database of one address, made by the program's own import.
    const QString card = work_.filePath(QStringLiteral("KUNDEN.VCF"));
    Write(card, kVCard.toUtf8());
    const Run imported = Execute(QStringLiteral(VENNACOR_PROGRAM),
                                 {QStringLiteral("--import"), QStringLiteral("vcard"), card}, work_.path());
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
    database_ = work_.filePath(QStringLiteral("KUNDEN.WDB"));
    QVERIFY(QFileInfo(database_).isFile());
    paradox_ = work_.filePath(QStringLiteral("TABELLE.DB"));
    const Run exported = Execute(
        QStringLiteral(VENNACOR_PROGRAM),
        {QStringLiteral("--export"), QStringLiteral("paradox5"), QStringLiteral("--output"), paradox_, database_},
        work_.path());
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
}

void TestEntry::coreJobsLoadNoWindowLibraries_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QString();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QString();
    QTest::newRow("--export csv") << QStringList{QStringLiteral("--export"), QStringLiteral("csv"),
                                                 QStringLiteral("--output"), QStringLiteral("kunden.csv")}
                                  << QStringLiteral("kunden.csv");
    QTest::newRow("--export dbase4") << QStringList{QStringLiteral("--export"), QStringLiteral("dbase4"),
                                                    QStringLiteral("--output"), QStringLiteral("kunden.dbf")}
                                     << QStringLiteral("kunden.dbf");
    // --help stands first, also before a --print.
    QTest::newRow("--print … --help") << QStringList{QStringLiteral("--print"), QStringLiteral("list"),
                                                     QStringLiteral("--help")}
                                      << QString();
    QTest::newRow("--import vcard") << QStringList{QStringLiteral("--import"), QStringLiteral("vcard"),
                                                   QStringLiteral("ZWEI.VCF")}
                                    << QStringLiteral("ZWEI.WDB");
    QTest::newRow("--export paradox5") << QStringList{QStringLiteral("--export"), QStringLiteral("paradox5"),
                                                      QStringLiteral("--output"), QStringLiteral("KUNDEN.DB")}
                                       << QStringLiteral("KUNDEN.DB");
    // A table without a password: pxlib is not needed.
    QTest::newRow("--import paradox5") << QStringList{QStringLiteral("--import"), QStringLiteral("paradox5"),
                                                      QStringLiteral("TABELLE.DB"), QStringLiteral("--map"),
                                                      QStringLiteral("Nachname=#4")}
                                       << QStringLiteral("TABELLE.WDB");
}

void TestEntry::coreJobsLoadNoWindowLibraries()
{
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QTemporaryDir dir;
    Write(dir.filePath(QStringLiteral("ZWEI.VCF")), kVCard.toUtf8());
    QVERIFY(QFile::copy(paradox_, dir.filePath(QStringLiteral("TABELLE.DB"))));
    if (args.first() == QLatin1String("--export"))
        args << database_;
    QString log;
    const Run run = Execute(QStringLiteral(VENNACOR_PROGRAM), args, dir.path(), &log);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    if (!output.isEmpty())
        QVERIFY(QFileInfo(dir.filePath(output)).size() > 0);
    const QStringList loaded = LoadedFiles(log);
    QVERIFY2(!loaded.filter(QStringLiteral("libQt6Core")).isEmpty(), qPrintable(log.left(2000)));
    QVERIFY2(loaded.filter(kWindowLibraries).isEmpty(), qPrintable(loaded.filter(kWindowLibraries).join(u' ')));
    QVERIFY2(loaded.filter(kOnDemandLibraries).isEmpty(), qPrintable(loaded.filter(kOnDemandLibraries).join(u' ')));
}

// The jobs that need SQLite or pxlib load it (and only it of the two) and
// end as ever; where the loader finds a file of that name that is not the
// library (none of its functions), the job fails with its German message
// naming the library, not with a crash.
void TestEntry::jobsLoadWhatTheyNeed_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("library"); // the soname the job loads
    QTest::addColumn<int>("exitCode"); // 5: the step failed, its message says why
    QTest::addColumn<QString>("said"); // on standard error, with the library
    QTest::addColumn<QString>("saidWithout"); // without it
    // The batch asks for no password: the protected table is refused, after
    // its blocks were read through pxlib.
    QTest::newRow("--import of an encrypted table")
        << QStringList{QStringLiteral("--import"), QStringLiteral("paradox5"), QStringLiteral("GEHEIM.DB")}
        << QStringLiteral("libpx.so.0") << 5 << QStringLiteral("Die Datenbank ist durch ein Kennwort geschützt!")
        << QStringLiteral("Für den Importvorgang wird die\nDatei libpx.so.0 benötigt...");
    // The report engine's work file is an SQLite database.
    QTest::newRow("--print report")
        << QStringList{QStringLiteral("--print"), QStringLiteral("report"), QStringLiteral("--pdf"),
                       QStringLiteral("report.pdf"), QStringLiteral("KUNDEN.WDB")}
        << QStringLiteral("libsqlite3.so.0") << 0 << QString()
        << QStringLiteral("Für die Erstellung eines Reports wird\ndie Datei libsqlite3.so.0 benötigt...");
}

void TestEntry::jobsLoadWhatTheyNeed()
{
    QFETCH(QStringList, args);
    QFETCH(QString, library);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QString, saidWithout);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(database_, dir.filePath(QStringLiteral("KUNDEN.WDB"))));
    Write(dir.filePath(QStringLiteral("GEHEIM.DB")), ParadoxWithPassword(Read(paradox_), "Sesam"));
    QString log;
    const Run run = Execute(QStringLiteral(VENNACOR_PROGRAM), args, dir.path(), &log);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    const QStringList loaded = LoadedFiles(log).filter(kOnDemandLibraries);
    QVERIFY2(loaded.filter(QRegularExpression(QStringLiteral("libsqlite3|libpx\\."))) == QStringList{library},
             qPrintable(loaded.join(u' ')));
    if (exitCode == 0)
        QVERIFY(Read(dir.filePath(QStringLiteral("report.pdf"))).startsWith("%PDF-"));

    // A library of that name without its functions, where the loader looks
    // first.
    QTemporaryDir stubs;
    QVERIFY(QFile::copy(QStringLiteral(VENNACOR_NO_ENTRY_MODULE), stubs.filePath(library)));
    QFile::remove(dir.filePath(QStringLiteral("report.pdf")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), stubs.path());
    const Run without = RunProgram(QStringLiteral(VENNACOR_PROGRAM), args, env, dir.path());
    QCOMPARE(without.exitCode, 5);
    QVERIFY2(without.err.contains(saidWithout), qPrintable(without.err));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("report.pdf"))));
}

void TestEntry::printLoadsTheWindowModule()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
    QString log;
    const Run run = Execute(
        QStringLiteral(VENNACOR_PROGRAM),
        {QStringLiteral("--print"), QStringLiteral("list"), QStringLiteral("--pdf"), pdf, database_}, dir.path(), &log);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("Geschrieben: ") + pdf + QLatin1Char('\n'));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");
    // The module beside the program, loaded by the program itself.
    const QString module = QFileInfo(QFileInfo(QStringLiteral(VENNACOR_PROGRAM)).absolutePath() +
                                     QStringLiteral("/vennacor-windows.so"))
                               .canonicalFilePath();
    QVERIFY2(LoadedFiles(log).contains(module), qPrintable(LoadedFiles(log).join(u' ')));
}

void TestEntry::missingOrBrokenModuleIsSaid_data()
{
    QTest::addColumn<QByteArray>("module"); // the bytes of the module beside the program; "-": none
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray("-")
                             << QStringLiteral("Der Programmteil für Fenster und Druck fehlt:\n%1\n");
    QTest::newRow("empty") << QByteArray()
                           << QStringLiteral("Der Programmteil für Fenster und Druck kann nicht geladen werden:\n%1\n");
    QTest::newRow("no library") << QByteArray("\x7f"
                                              "ELF garbage")
                                << QStringLiteral(
                                       "Der Programmteil für Fenster und Druck kann nicht geladen werden:\n%1\n");
    QTest::newRow("without the entry")
        << QByteArray("library")
        << QStringLiteral("Der Programmteil für Fenster und Druck kann nicht geladen werden:\n%1\n");
}

void TestEntry::missingOrBrokenModuleIsSaid()
{
    QFETCH(QByteArray, module);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString program = LoneProgram(dir,
                                        module == "library" ? QStringLiteral(VENNACOR_NO_ENTRY_MODULE) : QString());
    QVERIFY(!program.isEmpty());
    const QString path = dir.filePath(QStringLiteral("vennacor-windows.so"));
    if (module != "-" && module != "library")
        Write(path, module);
    const QString said = message.arg(QFileInfo(path).absoluteFilePath());
    const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
    // The window and the print need the module.
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("--print"), QStringLiteral("list"),
                                                               QStringLiteral("--pdf"), pdf, database_}}) {
        const Run run = Execute(program, args, dir.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(said) && run.err.endsWith(QStringLiteral("Bitte installieren Sie Vennacor neu.\n")),
                 qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }
    QVERIFY(!QFileInfo::exists(pdf));
    // The jobs of the core run without it.
    const Run version = Execute(program, {QStringLiteral("--version")}, dir.path());
    QCOMPARE(version.exitCode, 0);
    QVERIFY(version.out.startsWith(QStringLiteral("Vennacor ")));
    const QString csv = dir.filePath(QStringLiteral("kunden.csv"));
    const Run exported = Execute(
        program, {QStringLiteral("--export"), QStringLiteral("csv"), QStringLiteral("--output"), csv, database_},
        dir.path());
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QVERIFY(QFileInfo(csv).size() > 0);
}

QTEST_GUILESS_MAIN(TestEntry)
#include "tst_entry.moc"
