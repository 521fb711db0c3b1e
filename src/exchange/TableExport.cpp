#include "TableExport.h"

#include "AddressRecord.h"
#include "Database.h"
#include "FileHelpers.h"
#include "Prompter.h"

#include <cerrno>

QString MediumProtectedText(const QString& basePath)
{
    return QStringLiteral("Das Speichermedium ") + DriveOf(basePath) + QStringLiteral(" ist schreibgeschützt!") +
           kCrLf + QStringLiteral("Die Daten können nicht exportiert werden.");
}

QString ExportErrorText(int err)
{
    if (err == 0)
        err = EIO;
    return QStringLiteral("Fehler Nr. ") + QString::number(ErrorNumberFromErrno(err)) +
           QStringLiteral(" beim Exportvorgang!") + kCrLf + SystemErrorText(err);
}

bool BeginTableExport(Database& db, Prompter& prompter, const QString& target, double minimumSpace)
{
    if (TestFolderWritable(db.basePath) != ErrNo::None) {
        prompter.inform(MediumProtectedText(db.basePath), MsgIcon::Critical);
        return false;
    }
    if (db.freeSpace < minimumSpace) {
        prompter.inform(QStringLiteral("Der Exportvorgang benötigt mindestens") + kCrLf +
                            QStringLiteral("64kB freien Speicher auf ") + DriveOf(db.basePath),
                        MsgIcon::Critical);
        return false;
    }
    if (!AcceptTarget(prompter, target))
        return false;
    if (FileExists(target)) {
        if (!TestFileReadable(prompter, target))
            return false;
        SetFileAttributes(target, kAttrArchive);
    }
    db.showStatus(QStringLiteral("Speichern der Datei ") + target);
    return true;
}

void EndTableExport(Database& db, Prompter& prompter)
{
    db.showStatus(QString());
    prompter.inform(QStringLiteral("Exportvorgang abgeschlossen!"), MsgIcon::Information);
    db.RefreshFileStatus();
}

bool FailTableExport(Database& db, Prompter& prompter, int err)
{
    db.showStatus(QString());
    prompter.inform(ExportErrorText(err), MsgIcon::Critical);
    db.RefreshFileStatus();
    return false;
}

QByteArray TableValue(const AddressRecord& record, int seg)
{
    const QByteArrayView raw = record.rawSegment(seg);
    qsizetype n = raw.size();
    while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\0'))
        --n;
    if (n == 0)
        return {};
    QByteArray bytes(raw.data(), n);
    char* d = bytes.data();
    for (qsizetype i = 0; i < n; ++i)
        if (d[i] == '\0')
            d[i] = ' ';
    return bytes;
}
