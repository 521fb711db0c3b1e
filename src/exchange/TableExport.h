#pragma once
// What every database-table export (dBASE, FoxPro, Paradox) shares: the
// checks before the file is written, the status line, and the closing
// message. The codecs write the file itself, beside the target and renamed
// over it when complete.

#include <QByteArray>
#include <QString>

struct AddressRecord;
class Database;
class Prompter;

// The folder must be writable (otherwise "Das Speichermedium <drive> ist
// schreibgeschützt!" / "Die Daten können nicht exportiert werden."), the
// target no other user's link in a shared folder and not in use elsewhere;
// an existing target loses its read-only mark. With a minimum space, the
// free space shown must be at least that much (otherwise "Der Exportvorgang
// benötigt mindestens" / "64kB freien Speicher auf <drive>"), checked after
// the folder. Then the status line shows "Speichern der Datei <target>".
// False (message shown) when the export may not go on.
bool BeginTableExport(Database& db, Prompter& prompter, const QString& target, double minimumSpace = 0);
// "Exportvorgang abgeschlossen!"; the status line cleared, the free space
// shown again.
void EndTableExport(Database& db, Prompter& prompter);
// "Fehler Nr. <n> beim Exportvorgang!" with the program's error number for
// err and the system's text (EIO when err is 0); the status line cleared,
// the free space shown again. Gives false.
bool FailTableExport(Database& db, Prompter& prompter, int err);

QString MediumProtectedText(const QString& basePath);
QString ExportErrorText(int err);

// A segment as every table export writes it: the stored bytes (Windows-1252)
// without trailing blanks, record space never written (NUL) counting as blank.
QByteArray TableValue(const AddressRecord& record, int seg);
