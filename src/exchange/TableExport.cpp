#include "TableExport.h"

#include "AddressRecord.h"
#include "Database.h"
#include "FileHelpers.h"
#include "PromptedDialogs.h"

#include <cerrno>

QString MediumProtectedText(const QString& basePath)
{
    return MessageText::ExportProtectedOn(DriveOf(basePath));
}

QString ExportErrorText(int err)
{
    if (err == 0)
        err = EIO;
    return Lines({QStringLiteral("Fehler Nr. ") + QString::number(ErrorNumberFromErrno(err)) +
                      QStringLiteral(" beim Exportvorgang!"),
                  SystemErrorText(err)});
}

Outcome BeginTableExport(Database& db, const QString& target, double minimumSpace)
{
    if (const int err = TestFolderWritable(db.basePath); err != ErrNo::None)
        return Outcome::Ended(OutcomeKind::Protected, MediumProtectedText(db.basePath)).withError(err);
    if (db.freeSpace < minimumSpace)
        return Outcome::Failed(MessageText::ExportSpaceNeededOn(DriveOf(db.basePath))).withError(ErrNo::DiskFull);
    if (Outcome refused = CheckTarget(target); !refused)
        return refused;
    if (FileExists(target)) {
        if (Outcome unreadable = CheckFileReadable(target); !unreadable)
            return unreadable;
        SetFileAttributes(target, kAttrArchive);
    }
    db.showStatus(MessageText::SavingFileStatus(target));
    return Outcome::Done();
}

Outcome EndTableExport(Database& db, const QString& target)
{
    db.showStatus(QString());
    const Outcome reopened = db.ReopenDataFile();
    Outcome done = Outcome::Done(QStringLiteral("Exportvorgang abgeschlossen!"));
    done.file = target;
    return done.after(reopened);
}

Outcome FailTableExport(Database& db, int err)
{
    db.showStatus(QString());
    const Outcome reopened = db.ReopenDataFile();
    return Outcome::Failed(ExportErrorText(err))
        .withError(ErrorNumberFromErrno(err == 0 ? EIO : err), SystemMessage(err == 0 ? EIO : err))
        .after(reopened);
}

Outcome TableExportFile::open()
{
    if (Outcome refused = BeginTableExport(db_, target_); !refused)
        return refused;
    mode_ = ReplacementMode(target_);
    if (!staged_.createBeside(target_, err_))
        return failed();
    return Outcome::Done();
}

Outcome TableExportFile::fail(int err)
{
    staged_.discard();
    return FailTableExport(db_, err);
}

Outcome TableExportFile::commit()
{
    if (!staged_.flush(err_) || !staged_.setMode(mode_, err_) || !staged_.renameOver(target_, err_))
        return failed();
    staged_.close();
    return EndTableExport(db_, target_);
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
