#include "PromptedDialogs.h"

#include "FileHelpers.h"
#include "MessageText.h"
#include "TextFitting.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString ForeignLinkRefusedText(const QString& path)
{
    return Lines({MessageText::kAttention, path, QStringLiteral("ist eine Verknüpfung eines anderen Benutzers!"),
                  QStringLiteral("Die Datei wird nicht verändert.")});
}

void ShowForeignLinkRefused(Prompter& prompter, const QString& path)
{
    prompter.inform(ForeignLinkRefusedText(path), MsgIcon::Critical);
}

Outcome CheckTarget(const QString& path)
{
    if (!IsForeignLink(path))
        return Outcome::Done();
    return Outcome::Failed(ForeignLinkRefusedText(path));
}

bool AcceptTarget(Prompter& prompter, const QString& path)
{
    return Show(prompter, CheckTarget(path));
}

Outcome CheckFileReadable(const QString& path)
{
    // A file another program holds locked counts as unreadable, as it does
    // where the lock keeps readers out. A folder opens on Linux but cannot be
    // read as a file. O_NONBLOCK keeps a named pipe from hanging the program.
    int err = ErrNo::None;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err = ErrorNumberFromErrno(errno);
    } else {
        struct stat st { };
        struct flock probe { };
        probe.l_type = F_RDLCK;
        probe.l_whence = SEEK_SET;
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
            err = ErrNo::PathFileAccess;
        else if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
            err = ErrNo::PermissionDenied;
        ::close(fd);
        if (err == ErrNo::None)
            return Outcome::Done();
    }
    const QString text = err == ErrNo::PermissionDenied ? QStringLiteral("wird bereits bearbeitet!")
                                                        : QStringLiteral("kann nicht eingelesen werden!");
    return Outcome::Ended(err == ErrNo::PermissionDenied ? OutcomeKind::InUse : OutcomeKind::Failed,
                          Lines({ShortenMiddle(path, 36, 18, 18), text}))
        .withError(err);
}

bool TestFileReadable(Prompter& prompter, const QString& path)
{
    return Show(prompter, CheckFileReadable(path));
}

bool AskYesNo(Prompter& prompter, const QString& prompt)
{
    return AskThrough(prompter)({prompt});
}

QString ChooseFolder(Prompter& prompter, const QString& title)
{
    const QString folder = prompter.chooseFolder(title);
    return folder.isEmpty() ? folder : FolderWithSlash(folder);
}

namespace {

FileDialogRequest MakeFileRequest(FileDialogRequest::Mode mode, const QString& description, const QString& extension,
                                  const QString& title, const QString& defaultTitle)
{
    FileDialogRequest request;
    request.mode = mode;
    request.title = title.isEmpty() ? defaultTitle : title;
    request.defaultSuffix = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    const QString pattern = QLatin1Char('*') + extension;
    // "*.*" would hide the files without a period here, so the pattern is "*".
    request.filters = {{description + QStringLiteral(" (") + pattern + QLatin1Char(')'), pattern},
                       {QStringLiteral("Alle Dateien (*.*)"), QStringLiteral("*")}};
    return request;
}

// True when anything (file, folder, link) is at path, or when that cannot be told.
bool PathTaken(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

// Splits the chosen path at its last '/'; an empty path means cancelled.
FileChoice SplitChoice(const QString& chosen)
{
    FileChoice choice;
    if (chosen.isEmpty())
        return choice;
    const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
    choice.folder = chosen.left(slash + 1);
    choice.fileName = chosen.mid(slash + 1);
    choice.cancelled = false;
    return choice;
}

} // namespace

FileChoice OpenFileDialog(Prompter& prompter, const QString& description, const QString& extension,
                          const QString& title)
{
    const FileDialogRequest request = MakeFileRequest(FileDialogRequest::Mode::Open, description, extension, title,
                                                      QStringLiteral("Öffnen einer Datei"));
    return SplitChoice(prompter.fileDialog(request));
}

FileChoice SaveFileDialog(Prompter& prompter, const QString& name, const QString& folder, const QString& description,
                          const QString& extension, const QString& title)
{
    FileDialogRequest request = MakeFileRequest(FileDialogRequest::Mode::Save, description, extension, title,
                                                QStringLiteral("Speichern einer Datei"));
    request.initialName = name;
    request.initialFolder = folder;
    FileChoice choice = SplitChoice(prompter.fileDialog(request));
    if (choice.cancelled)
        return choice;

    if (TestFolderWritable(choice.folder) != ErrNo::None) {
        prompter.inform(Lines({MessageText::kAttention, MessageText::kMediumProtected,
                               QStringLiteral("Datei kann nicht gespeichert werden.")}),
                        MsgIcon::Critical, QStringLiteral("Fehler"));
        return FileChoice{};
    }

    // No leading period, first letter upper case: ".kunden.wdb" is saved as
    // "Kunden.wdb". File names here tell case apart, so the name is kept as
    // chosen when it names an existing file (the dialog asked about that one)
    // or when the adjusted name would hit another existing file unasked.
    QString adjusted = choice.fileName;
    if (adjusted.startsWith(QLatin1Char('.')))
        adjusted.remove(0, 1);
    if (!adjusted.isEmpty())
        adjusted[0] = adjusted[0].toUpper();
    if (adjusted != choice.fileName && !adjusted.isEmpty() && !PathTaken(choice.folder + choice.fileName) &&
        !PathTaken(choice.folder + adjusted))
        choice.fileName = adjusted;
    return choice;
}
