/*
 * Runs a private CUPS scheduler for a test and hands back the PDFs its one queue prints. start()
 * builds a folder tree, writes two configuration files and the PPD into it, launches cupsd, waits
 * for its socket and then adds the queue with lpadmin. The queue's device is a plain file, so
 * waitForJob() polls lpstat for a finished job and then moves that file aside. Paths derive from
 * the temp folder, and CUPS_SERVER in the test's own environment leads lpadmin, lpstat and libcups
 * to the socket. Failures in start() and run() return false and leave their text in reason_.
 */
#include "CupsTestBed.h"

#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ImageableArea corners must agree with kLeft, kRight, kTop and kBottom in the header. On A4
// "12 36 583 806" leaves 595 - 583 = 12 pt on the right and 842 - 806 = 36 pt at the top. The
// cupsFilter2 line ends in "-", so the filtered PDF goes to the device without a further printer
// driver.
const char kPpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "RAND.PPD"
*Manufacturer: "Vennacor"
*Product: "(Rand)"
*ModelName: "Vennacor Rand"
*ShortNickName: "Vennacor Rand"
*NickName: "Vennacor Rand"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 10 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "12 36 583 806"
*ImageableArea Letter/US Letter: "12 36 600 756"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
)PPD";

} // namespace

CupsTestBed::~CupsTestBed()
{
    stop();
}

// The scheduler must end before its folder goes, because its spool, state and logs lie there. It
// gets 10 s to end after SIGTERM before it is killed.
void CupsTestBed::stop()
{
    if (cupsd_) {
        cupsd_->terminate();
        if (!cupsd_->waitForFinished(10000)) {
            cupsd_->kill();
            cupsd_->waitForFinished(5000);
        }
        cupsd_.reset();
    }
    dir_.reset();
}

QString CupsTestBed::socket() const
{
    return dir_ ? dir_->filePath(QStringLiteral("cups.sock")) : QString();
}

// Gives the program 30 s. A timeout, a crash and a non-zero exit code all count as failure, and
// then out is left untouched.
bool CupsTestBed::run(const QString& program, const QStringList& args, QString* out)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        reason_ = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

bool CupsTestBed::start()
{
    if (cupsd_)
        return true;
    if (::geteuid() != 0) {
        reason_ = QStringLiteral("the CUPS test bed needs root (cupsd)");
        return false;
    }
    for (const char* program : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/lib/cups/filter/pdftopdf"})
        if (!QFile::exists(QLatin1String(program))) {
            reason_ = QStringLiteral("%1 is missing (cups-daemon, cups-client, cups-filters)").arg(program);
            return false;
        }
    // The scheduler's filters run as the user lp: the folder must let them in,
    // wherever the test's own temp folder lies. cupsd leaves a folder of lp's
    // (state/certs) that root without the capabilities that override file
    // modes cannot empty: a test run names a folder of its own that it
    // removes itself with full rights ($VENNACOR_CUPS_FOLDER).
    const QString base = qEnvironmentVariable("VENNACOR_CUPS_FOLDER", QStringLiteral("/tmp"));
    dir_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/vennacor-cups-XXXXXX"));
    if (!dir_->isValid()) {
        reason_ = QStringLiteral("no folder for the CUPS test bed");
        return false;
    }
    // QTemporaryDir creates a folder that only its owner may enter, hence the wider mode here. The
    // out folder gets its mode by chmod after mkdir, since the umask would cut the bits.
    const QString root = dir_->path();
    ::chmod(QFile::encodeName(root).constData(), 0755);
    for (const char* sub : {"conf", "spool", "cache", "state", "log", "out"})
        QDir(root).mkdir(QLatin1String(sub));
    ::chmod(QFile::encodeName(root + QStringLiteral("/out")).constData(), 0777);
    const QString conf = root + QStringLiteral("/conf/");
    // The policy demands no login for any operation, so lpadmin can add the queue without a
    // password prompt.
    const QByteArray server = "Listen " + QFile::encodeName(socket()) +
                              "\n"
                              "Browsing No\nBrowseLocalProtocols none\nDefaultAuthType None\nWebInterface No\n"
                              "LogLevel info\n"
                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    const QByteArray r = QFile::encodeName(root);
    // FileDevice Yes is what lets a queue have a file: device; without it lpadmin's request is
    // refused. The writable folders are the bed's, while ServerBin and DataDir stay the system's,
    // where the installed filters are.
    const QByteArray files = "FileDevice Yes\nServerRoot " + r + "/conf\nRequestRoot " + r + "/spool\nCacheDir " + r +
                             "/cache\nStateDir " + r + "/state\nTempDir " + r + "/spool\nAccessLog " + r +
                             "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                             "/log/page_log\nPrintcap " + r +
                             "/printcap\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nUser lp\nGroup lp\n"
                             "SystemGroup root\n";
    if (!TestFiles::Write(conf + QStringLiteral("cupsd.conf"), server) ||
        !TestFiles::Write(conf + QStringLiteral("cups-files.conf"), files) ||
        !TestFiles::Write(root + QStringLiteral("/rand.ppd"), QByteArray(kPpd))) {
        reason_ = QStringLiteral("the CUPS configuration cannot be written");
        return false;
    }

    // In the foreground, a child of the test, which stops it.
    cupsd_ = std::make_unique<QProcess>();
    cupsd_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cupsd_->setWorkingDirectory(root);
    cupsd_->start(QStringLiteral("/usr/sbin/cupsd"),
                  {QStringLiteral("-f"), QStringLiteral("-c"), conf + QStringLiteral("cupsd.conf"),
                   QStringLiteral("-s"), conf + QStringLiteral("cups-files.conf")});
    if (!cupsd_->waitForStarted(10000)) {
        reason_ = QStringLiteral("cupsd cannot be started: ") + cupsd_->errorString();
        cupsd_.reset();
        return false;
    }
    // Set before lpadmin runs, as child processes inherit it; otherwise they would talk to the
    // machine's usual server.
    qputenv("CUPS_SERVER", QFile::encodeName(socket()));
    QElapsedTimer waited;
    waited.start();
    // A started process does not yet listen, so the socket's appearance is the sign that lpadmin
    // can connect.
    while (!QFile::exists(socket()) && waited.elapsed() < 10000)
        QThread::msleep(50);
    if (!QFile::exists(socket())) {
        reason_ = QStringLiteral("cupsd did not start: ") +
                  QString::fromLocal8Bit(TestFiles::Read(root + QStringLiteral("/log/error_log")));
        return false;
    }
    // After -p, -E enables the queue and makes it accept jobs; placed before it, the option would
    // ask for encryption instead.
    return run(QStringLiteral("/usr/sbin/lpadmin"),
               {QStringLiteral("-p"), QLatin1String(kQueue), QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("file://") + root + QStringLiteral("/out/job.pdf"), QStringLiteral("-P"),
                root + QStringLiteral("/rand.ppd")});
}

QString CupsTestBed::waitForJob(int timeoutMs)
{
    if (!dir_)
        return QString();
    const QString out = dir_->filePath(QStringLiteral("out/job.pdf"));
    QElapsedTimer waited;
    waited.start();
    // A job is done when CUPS lists it as completed.
    for (;;) {
        QString listed;
        QProcess p;
        p.start(QStringLiteral("/usr/bin/lpstat"),
                {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), QLatin1String(kQueue)});
        if (p.waitForFinished(10000))
            listed = QString::fromLocal8Bit(p.readAllStandardOutput());
        // lpstat prints one line per job and keeps listing earlier ones, so the count must exceed
        // those already taken. With jobs_ at 1, a second line is needed.
        if (listed.count(QLatin1Char('\n')) > jobs_ && QFile::exists(out))
            break;
        // Checked after a query, so even a timeout of 0 looks once, and a slow lpstat can stretch
        // the wait beyond timeoutMs.
        if (waited.elapsed() > timeoutMs)
            return QString();
        QThread::msleep(100);
    }
    // Counted first so that the first job becomes job-1.pdf. Moving job.pdf away also keeps the
    // next call's existence check from seeing old output.
    ++jobs_;
    const QString kept = dir_->filePath(QStringLiteral("out/job-%1.pdf").arg(jobs_));
    QFile::rename(out, kept);
    return kept;
}
