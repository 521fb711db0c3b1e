#pragma once
// The MS-Access export: the whole open database as a new Access database
// (.MDB) with the table "Adressen". The file is a genuine Jet 4 database
// (Access 2000 to 2003 and every later Access open it); both menu items, 1.1
// and 2.0, write it, as Access no longer opens the Jet 1.x/2.x formats.
// Widget-free: the export gives its outcome, the caller shows it.

#include "Outcome.h"

#include <QString>
#include <QStringList>

class Database;

// The two menu items "MS-&Access 1.1" and "MS-&Access 2.0".
enum class AccessVersion { V11 = 1, V20 = 2 };

// The file the export writes: db.basePath + ".MDB".
QString AccessExportTarget(const Database& db);
// The table's sixteen columns: "Nummer:" and the segment captions.
QStringList AccessExportColumnNames();
// The least free space the export starts with, as the main window shows it.
constexpr double kAccessExportMinimumSpace = 65600;

// Exports the live addresses 1..liveCount in index order to target. The
// folder must be writable and the free space shown at least
// kAccessExportMinimumSpace; an existing file is replaced without a
// question. The file is written beside target and renamed over it when
// complete, so a failure keeps an existing file whole. The outcome says
// "Exportvorgang abgeschlossen!" or the failure; the short form writes
// AccessExportTarget(db).
Outcome ExportAccess(Database& db, AccessVersion version, const QString& target);
Outcome ExportAccess(Database& db, AccessVersion version);
