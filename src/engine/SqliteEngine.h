#pragma once
// The backend for the program's own databases (the letter store, the report
// engine's work file): SQLite files under the program's names (.MDB), with the
// field definitions kept in tables of the engine's own. See SqliteEngine.cpp
// for the layout.

#include "DbEngine.h"

class SqliteEngine final : public DbEngine {
public:
    // "libsqlite3.so.0": the file the loaded library came from.
    QString libraryFile() const override;
    DbError createDatabase(const QString& path, const QString& locale, DbFormat format,
                           std::unique_ptr<DbDatabase>& db) override;
    // Shared opens coexist; an exclusive open keeps every other open out, and is
    // refused while another is open (DbErr::FileInUse). The connect text's
    // password is not used: these databases carry none.
    DbError openDatabase(const QString& path, const DbOpenOptions& options, std::unique_ptr<DbDatabase>& db) override;
    // True for an SQLite file (and for one that cannot be read, so that the
    // open reports why).
    bool recognizes(const QString& path) const override;
};

// The names of the engine's own tables in every file it writes.
namespace SqliteSysTable {
inline const QString Info = QStringLiteral("VennacorSysInfo");
inline const QString Tables = QStringLiteral("VennacorSysTables");
inline const QString Fields = QStringLiteral("VennacorSysFields");
} // namespace SqliteSysTable
