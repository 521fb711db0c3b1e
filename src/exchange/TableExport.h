#pragma once
// What every database-table export (dBASE, FoxPro, Paradox) shares: the
// checks before the file is written, the status line, and the closing
// message. The codecs write the file itself, beside the target and renamed
// over it when complete.

#include "Outcome.h"
#include "StagedFile.h"

#include <QByteArray>
#include <QString>

struct AddressRecord;
class Database;

// The folder must be writable (otherwise "Das Speichermedium <drive> ist
// schreibgeschützt!" / "Die Daten können nicht exportiert werden."), the
// target no other user's link in a shared folder and not in use elsewhere;
// an existing target loses its read-only mark. With a minimum space, the
// free space shown must be at least that much (otherwise "Der Exportvorgang
// benötigt mindestens" / "64kB freien Speicher auf <drive>"), checked after
// the folder. Then the status line shows "Speichern der Datei <target>".
// A success without a box when the export may go on; otherwise the refusal.
Outcome BeginTableExport(Database& db, const QString& target, double minimumSpace = 0);
// "Exportvorgang abgeschlossen!" with target as the file written; the status
// line cleared, the free space shown again.
Outcome EndTableExport(Database& db, const QString& target);
// "Fehler Nr. <n> beim Exportvorgang!" with the program's error number for
// err and the system's text (EIO when err is 0); the status line cleared,
// the free space shown again.
Outcome FailTableExport(Database& db, int err);

// The file a table export writes, beside its target: open() makes the
// checks of BeginTableExport and then the staged file (removed again unless
// it takes the target's name); commit() flushes it, gives it the
// permissions of the file it replaces and renames it over the target.
class TableExportFile {
public:
    TableExportFile(Database& db, QString target) : db_(db), target_(std::move(target)) { }
    // A success without a box when the rows may be written; otherwise the
    // refusal or the failure.
    Outcome open();
    // False when the write failed (failed() then gives the outcome).
    bool append(const QByteArray& bytes) { return staged_.append(bytes, err_); }
    // The staged file removed and FailTableExport's outcome, for err, or for
    // the error of the last write when err is not given.
    Outcome fail(int err);
    Outcome failed() { return fail(err_); }
    // EndTableExport's outcome when the file is in place, else failed().
    Outcome commit();

private:
    Database& db_;
    QString target_;
    StagedFile staged_;
    int err_ = 0;
    mode_t mode_ = 0;
};

QString MediumProtectedText(const QString& basePath);
QString ExportErrorText(int err);

// A segment as every table export writes it: the stored bytes (Windows-1252)
// without trailing blanks, record space never written (NUL) counting as blank.
QByteArray TableValue(const AddressRecord& record, int seg);
