#include "LetterTextFile.h"

#include "Charset.h"
#include "FileHelpers.h"
#include "LetterBoxes.h"
#include "MessageText.h"
#include "PromptedDialogs.h"
#include "Prompter.h"
#include "StagedFile.h"
#include "WaitCursor.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>
#include <cerrno>

namespace {

// The body's capacity (60 kB).
constexpr int kBodyCapacity = kSegmentMaxLength[SegBody];

} // namespace

// A text file read into the body: Windows-1252 bytes, its lines ending
// with CR LF (or LF); a byte 26 marks the end of the text, what follows it
// is not read.
void ImportTextFile(Prompter& prompter, QPlainTextEdit* body)
{
    const FileChoice choice = OpenFileDialog(prompter, QStringLiteral("Textdatei"), QStringLiteral(".TXT"),
                                             QStringLiteral("Textdatei öffnen"));
    if (choice.cancelled || choice.fileName.isEmpty())
        return;
    const QString path = choice.folder + choice.fileName;
    QFile file(path);
    const qint64 size = QFileInfo(path).size();
    if (size > kBodyCapacity) {
        prompter.inform(QStringLiteral("Die Datei kann nicht geöffnet werden,") + kCrLf +
                            QStringLiteral("da sie größer als 60 kByte ist!"),
                        MsgIcon::Information);
        return;
    }
    const int kept = SegmentLength(body->toPlainText()) - SegmentLength(body->textCursor().selectedText());
    qint64 take = size;
    if (kept + size > kBodyCapacity) {
        WaitCursorPause asking;
        if (prompter.message(QStringLiteral("Die Datei kann nicht vollständig eingelesen wer-") + kCrLf +
                                 QStringLiteral("den, da der vorhandene und der einzulesende Text") + kCrLf +
                                 QStringLiteral("die Kapazität des Textfeldes (60 kB) übersteigen.") + kCrLf +
                                 QStringLiteral("Soll der Vorgang trotzdem durchgeführt werden?"),
                             MsgIcon::Question, MsgButtons::YesNo, QStringLiteral("Meldung")) != MsgAnswer::Yes)
            return;
        take = std::max<qint64>(0, kBodyCapacity - 1 - kept);
    }
    WaitCursor hourglass;
    if (!file.open(QIODevice::ReadOnly)) {
        WaitCursorPause failed;
        prompter.inform(QStringLiteral("Die Datei kann nicht geöffnet werden.") + kCrLf + file.errorString(),
                        MsgIcon::Critical);
        return;
    }
    QByteArray bytes = file.read(size);
    QString text;
    const qsizetype mark = bytes.indexOf('\x1a');
    if (mark >= 0) {
        // A text file ends at its end-of-file mark: what stands before it is
        // taken line by line, each line with CR LF, while the body has room.
        bytes.truncate(mark);
        const int room = std::max(0, kBodyCapacity - 1 - kept);
        QList<QByteArray> lines = bytes.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            const QString piece = Ansi::Decode(line) + kCrLf;
            if (text.size() + piece.size() > room)
                break;
            text += piece;
        }
    } else {
        text = Ansi::Decode(bytes.left(take));
    }
    body->setFocus();
    ReplaceSelection(body, text);
}

// The letter as a text file: Windows-1252 bytes, the title, an empty line,
// then each of the nine segments followed by an empty line; every line ends
// with CR LF (a segment's own line breaks are CR LF already).
void ExportTextFile(Prompter& prompter, const LetterTemplate& letter, const QString& folder)
{
    const FileChoice choice = SaveFileDialog(prompter, QString(), folder, QStringLiteral("Textdatei"),
                                             QStringLiteral(".TXT"), QString());
    if (choice.cancelled || choice.fileName.isEmpty())
        return;
    const QString path = choice.folder + choice.fileName;
    qint64 needed = 0;
    for (int i = 0; i < kLetterSegments; ++i)
        needed += letter.segment(i).size() + 2;
    const QString notSaved = kCrLf + QStringLiteral("Die Datei kann nicht gespeichert werden.");
    if (double(needed) > FreeDiskSpace(choice.folder)) {
        prompter.inform(MessageText::kNoSpace + notSaved, MsgIcon::Information);
        return;
    }
    if (TestFolderWritable(path) != 0) {
        prompter.inform(MessageText::kMediumProtected + notSaved, MsgIcon::Information);
        return;
    }
    if (QFileInfo::exists(path)) {
        if (!TestFileReadable(prompter, path))
            return;
        SetFileAttributes(path, kAttrArchive);
    }
    if (!AcceptTarget(prompter, path))
        return;
    WaitCursor hourglass;
    // Title, an empty line, then each segment followed by an empty line;
    // Windows-1252, every line ending with CR LF.
    QString text = letter.title() + kCrLf + kCrLf;
    for (int i = 0; i < kLetterSegments; ++i)
        text += letter.segment(i) + kCrLf + kCrLf;
    // Written beside the old file and renamed over it when complete; every
    // write and the flush to the disk are checked.
    StagedFile file;
    int err = 0;
    const bool written = file.createBeside(path, err) && file.append(Ansi::Encode(text), err) && file.flush(err) &&
                         file.setMode(ReplacementMode(path), err) && file.renameOver(path, err);
    file.close();
    if (!written) {
        WaitCursorPause failed;
        prompter.inform(QStringLiteral("Aktuelle Datei kann nicht gespeichert werden!") + kCrLf +
                            SystemErrorText(err != 0 ? err : EIO),
                        MsgIcon::Critical);
    }
}
