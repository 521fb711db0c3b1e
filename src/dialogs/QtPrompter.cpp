#include "QtPrompter.h"

#include "FileHelpers.h"
#include "Outcome.h"
#include "WaitCursor.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QInputDialog>
#include <QMessageBox>

namespace {

// Message texts join their lines with CR LF (one message uses a single CR);
// the message box wants plain line feeds.
QString ForDisplay(const QString& text)
{
    QString s = text;
    s.replace(kCrLf, QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// The user's documents folder when it is there, else home.
QString DocumentsOrHome()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// The side bar: the starting folder, home, documents and the program's folder
// among the user's data (where a per-user setup keeps its default database),
// each once and only when it is there.
QList<QUrl> Places(const QString& start)
{
    QList<QUrl> places;
    const QStringList folders{start, QDir::homePath(), DocumentsOrHome(), UserDataFolder() + kProgramTitle};
    for (const QString& folder : folders) {
        const QUrl url = QUrl::fromLocalFile(QDir::cleanPath(folder));
        if (QFileInfo(folder).isDir() && !places.contains(url))
            places << url;
    }
    return places;
}

QMessageBox::Icon ToQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

MsgAnswer QtPrompter::message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title)
{
    QMessageBox box(ToQt(icon), title, ForDisplay(text), QMessageBox::NoButton, AskingWindow());
    switch (buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    }
    WaitCursorPause waiting;
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MsgAnswer::Ok;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    default:
        // Closed without a button (the window manager's close): the box's
        // negative answer.
        return buttons == MsgButtons::YesNo      ? MsgAnswer::No
               : buttons == MsgButtons::OkCancel ? MsgAnswer::Cancel
                                                 : MsgAnswer::Ok;
    }
}

bool QtPrompter::inputText(const QString& title, const QString& prompt, QString& text)
{
    WaitCursorPause waiting;
    bool ok = false;
    const QString answer = QInputDialog::getText(AskingWindow(), title, ForDisplay(prompt), QLineEdit::Normal, text,
                                                 &ok);
    if (ok)
        text = answer;
    return ok;
}

QString QtPrompter::fileDialog(const FileDialogRequest& request)
{
    // Without a folder of its own the dialog starts in the documents folder
    // (else home), not in the folder the program happened to be started from.
    const QString start = request.initialFolder.isEmpty() ? DocumentsOrHome() : request.initialFolder;
    QFileDialog dialog(AskingWindow(), request.title, start);
    dialog.setSidebarUrls(Places(start));
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Each entry shows its description as it stands ("Alle Dateien (*.*)") and
    // matches its own pattern ("*", so that names without a period show too):
    // the dialog takes the patterns from the last parentheses and, with the
    // details hidden, shows the text before them.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    QStringList filters;
    for (const FileFilter& f : request.filters)
        filters << f.description + QStringLiteral(" (") + f.pattern + QLatin1Char(')');
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    WaitCursorPause waiting;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString QtPrompter::chooseFolder(const QString& title)
{
    // The prompt asks the user to press "OK": the accept button says so.
    QFileDialog dialog(AskingWindow(), title, QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    WaitCursorPause waiting;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
