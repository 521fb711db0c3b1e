#include "WindowsModule.h"

#include "BatchMode.h"
#include "BatchRun.h"
#include "QtPrompter.h"
#include "SingleInstance.h"
#include "frmAdrBuch.h"
#include "frmTitel.h"
#include "MessageText.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Termination signals end the program through its close sequence. The
// handler only writes the signal's number into a socket pair; the event loop
// reads it and asks the main window to end.
int g_signalPipe[2] = {-1, -1};

void OnEndSignal(int signo)
{
    const int saved = errno;
    const char byte = char(signo);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
    errno = saved;
}

// Gives false when the signals keep their default action (the pipe could not be made).
bool CatchEndSignals(QObject* owner, const std::function<void()>& end)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [end] {
        char bytes[16];
        while (::read(g_signalPipe[1], bytes, sizeof bytes) > 0) { }
        end();
    });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signo, &action, nullptr);
    return true;
}

// While the application connects to the display, Qt's notes are held back.
// When no display can be reached, the program says so in German, points to
// the batch mode and ends; otherwise the notes go out as they would have.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> g_heldMessages;

bool NoDisplayReached()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    return std::any_of(g_heldMessages.begin(), g_heldMessages.end(), [](const HeldMessage& m) {
        return m.category.startsWith("qt.qpa.") && m.text.contains(QLatin1String("display"), Qt::CaseInsensitive);
    });
}

void ReplayHeldMessages()
{
    for (const HeldMessage& m : g_heldMessages)
        qt_message_output(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.constData()), m.text);
    g_heldMessages.clear();
}

void HoldStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        g_heldMessages.push_back({type, QByteArray(context.category), text});
        return;
    }
    if (NoDisplayReached()) {
        std::fprintf(stderr, "%s\n", NoDisplayText().toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    qInstallMessageHandler(nullptr);
    ReplayHeldMessages();
    qt_message_output(type, context, text);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int vennacor_windows_main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // The batch's prints are drawn offscreen: it needs no display and opens
    // no window.
    if (IsBatchInvocation(args)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return RunBatchProgram<QGuiApplication>(argc, argv, &Batch::RunPrint);
    }

    // The window's command line is checked before anything else happens.
    const WindowCommandLine line = ParseWindowCommandLine(args);
    if (!line.unknownOption.isEmpty()) {
        std::fprintf(stderr, "%s\n",
                     UsageText(QStringLiteral("Unbekannte Option: ") + line.unknownOption).toLocal8Bit().constData());
        return BatchExit::Usage;
    }

    qInstallMessageHandler(HoldStartMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    ReplayHeldMessages();
    QApplication::setApplicationName(kProgramTitle);
    QApplication::setOrganizationName(kProgramTitle);
    // The launcher and the icon the desktop shows for the program's windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("vennacor"));
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vennacor-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    // Qt's own dialogs (file dialogs, message box buttons) speak German.
    QTranslator qtGerman;
    if (qtGerman.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtGerman);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);

    QtPrompter prompter;

    // The title window shows while the program starts; a second start brings
    // the running program to the front and hands it its database, if any.
    const QString commandLine = line.database;
    QString handOver = commandLine.trimmed();
    if (!handOver.isEmpty())
        handOver = QFileInfo(handOver).absoluteFilePath();
    SingleInstance instance;
    // Databases handed over before the window has started wait for it.
    bool windowStarted = false;
    QStringList earlyHandOvers;
    frmAdrBuch* mainWindow = nullptr;
    QObject::connect(&instance, &SingleInstance::openRequested, &app, [&](const QString& path) {
        if (windowStarted)
            mainWindow->OpenHandedDatabase(path);
        else
            earlyHandOvers << path;
    });
    std::unique_ptr<frmTitel> title = frmTitel::Load(prompter, instance, kProgramTitle, handOver);
    if (!title)
        return 0;

    StartConfig config;
    config.commandLine = commandLine;
    frmAdrBuch window(prompter, config);
    mainWindow = &window;
    QObject::connect(&window, &frmAdrBuch::programEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    const bool started = window.Start();
    title.reset();
    if (!started)
        return 1;
    windowStarted = true;
    for (const QString& path : std::as_const(earlyHandOvers))
        window.OpenHandedDatabase(path);
    // A shutdown, a kill or the end of the session runs the close sequence
    // without question, as the window's close box does.
    CatchEndSignals(&window, [&window] { window.EndSession(); });
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager&) { window.EndSession(); },
        Qt::DirectConnection);
    return QApplication::exec();
}
