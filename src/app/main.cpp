// The program: the batch's --help, --version, exports and imports run here
// on a QCoreApplication, with the core libraries alone; the window and the
// batch's prints are in the window module (WindowsModule.h), loaded for them.

#include "WindowsModule.h"

#include "BatchMode.h"
#include "FileHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <dlfcn.h>

namespace {

void SayModuleFailure(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Loads the window module from its fixed places beside the program (never a
// search path, never the working folder) and runs its entry. A module that
// is missing, cannot be loaded or has no entry is said in German on
// standard error; the exit status is 1 then.
int RunWindowsModule(int argc, char* argv[])
{
    // The program's folder from the kernel's link to the running file (the
    // real file behind any link, as a user's bin/vennacor is one).
    const QString folder = ProgramFolder().folder;
    const QString file = QString::fromLatin1(kWindowsModuleFile);
    const QString beside = folder + file;
    QString path;
    for (const QString& candidate : {beside, folder + QString::fromLatin1(kWindowsModuleSystemFolder) + file}) {
        if (!folder.isEmpty() && QFileInfo(candidate).isFile()) {
            path = QFileInfo(candidate).canonicalFilePath();
            break;
        }
    }
    if (path.isEmpty()) {
        SayModuleFailure(QStringLiteral("Der Programmteil für Fenster und Druck fehlt:\n%1\n"
                                        "Bitte installieren Sie Vennacor neu.")
                             .arg(folder.isEmpty() ? file : beside));
        return 1;
    }
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<WindowsEntry>(::dlsym(module, kWindowsEntryName)) : nullptr;
    if (!entry) {
        const char* reason = ::dlerror();
        SayModuleFailure(QStringLiteral("Der Programmteil für Fenster und Druck kann nicht geladen werden:\n%1\n%2\n"
                                        "Bitte installieren Sie Vennacor neu.")
                             .arg(path, reason ? QString::fromLocal8Bit(reason) : QString()));
        return 1;
    }
    // The module stays loaded to the end of the process: its objects' ends
    // run at the program's exit.
    return entry(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (IsBatchInvocation(args) && !BatchNeedsPrinting(args))
        return RunBatchProgram<QCoreApplication>(argc, argv, nullptr);
    return RunWindowsModule(argc, argv);
}
