// SQLite backend of the database engine.
//
// File layout. A database is an ordinary SQLite 3 file (page size and
// encoding SQLite's defaults, UTF-8 text), whatever its name (SERBRIEF.MDB):
//
//   header bytes 60..63  user_version   = 1 (this layout)
//   header bytes 68..71  application_id = 0x56454E44 ("VEND", big-endian)
//
//   "VennacorSysInfo"   (Name TEXT PRIMARY KEY, Value TEXT NOT NULL)
//       one row each: Format = "Vennacor database 1"
//                     Version = "1.1" or "2.0" (the format asked for at creation)
//                     Locale  = the locale text given at creation, verbatim
//   "VennacorSysTables" (Position INTEGER PRIMARY KEY, Name TEXT NOT NULL,
//                        RowKey TEXT NOT NULL)
//       one row per ordinary table, in the order they were defined; RowKey is
//       the name under which its rowid is reached ("rowid", or "_rowid_" or
//       "oid" when a field is called "rowid")
//   "VennacorSysFields" (TableName TEXT NOT NULL, Position INTEGER NOT NULL,
//                        Name TEXT NOT NULL, Type INTEGER NOT NULL,
//                        Size INTEGER NOT NULL, VariableLength INTEGER NOT NULL,
//                        AllowZeroLength INTEGER NOT NULL,
//                        PRIMARY KEY (TableName, Position))
//       one row per field, Position from 0 in field order; Type 10 text
//       (Size 5..255), 12 memo (Size 0), 1 yes/no (Size 0); flags 0 or 1
//
//   each ordinary table: a rowid table under its own name, one column per
//   field under the field's name, in field order; rows are read in rowid
//   order, which is the order they were appended.
//       text   TEXT    CHECK (NULL, or text of at most Size characters,
//                             not '' unless AllowZeroLength)
//       memo   TEXT    CHECK (NULL or text)
//       yes/no INTEGER CHECK (NULL, 0 or 1)
//   A missing value is SQL NULL; the empty text is ''.
//
// Every table and field name reaches SQL as a quoted identifier (each '"'
// doubled) and every value as a bound parameter; names with control
// characters are refused, so nothing a caller passes changes a statement.
//
// Durability: the rollback journal (journal_mode DELETE) with synchronous
// FULL: the journal is synced before the file is changed and the file before
// the journal is removed, so a commit is on the disk when it returns and a
// program killed mid-transaction leaves a hot journal that the next open
// rolls back. WAL is not used: it needs shared memory, which network folders
// do not give.
//
// Open modes: an open-file-description lock (F_OFD_SETLK) on one byte far
// beyond SQLite's own lock bytes, read lock for a shared open, write lock for
// an exclusive one, held on a descriptor of the database file while it is
// open. The locks conflict between processes and between two opens in one
// process; SQLite's own locks still guard each transaction.

#include "SqliteEngine.h"

#include "FileHelpers.h"
#include "RuntimeLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QUrl>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

const QString kFormatName = QStringLiteral("Vennacor database 1");
constexpr int kApplicationId = 0x56454E44;
constexpr int kLayoutVersion = 1;
constexpr int kMaxNameLength = 64;
constexpr int kBusyTimeoutMs = 2000;
// Limits for every file opened, ours or not. No value of ours comes near
// them; a file from elsewhere cannot make one statement build a value of
// hundreds of megabytes, parse a statement of any length or define tables
// of thousands of columns.
constexpr int kMaxValueBytes = 16 << 20;
constexpr int kMaxSqlBytes = 1 << 20;
constexpr int kMaxColumns = 256;
// The work one step of a statement may take, in units of kProgressOps
// virtual machine operations: far beyond what a row of ours needs (a
// hundred million operations), so that only a file built to make a
// statement run for ever meets it.
constexpr int kProgressOps = 1000;
constexpr int kMaxProgress = 100000;
// SQLite locks bytes 0x40000000..0x400001FF; ours lies far past any of them.
static_assert(sizeof(off_t) == 8, "the open lock byte needs 64-bit file offsets");
constexpr off_t kOpenLockByte = off_t(0x7FFFFFFF00000000LL);

constexpr int kTypeYesNo = 1;
constexpr int kTypeText = 10;
constexpr int kTypeMemo = 12;

QString QuoteId(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The SQLite library, loaded the first time a database is opened or created
// (RuntimeLibrary.h): a job that touches none of the program's own databases
// never loads it. Every function this backend calls is bound here.
constexpr char kSqliteFile[] = "libsqlite3.so.0";

#define VENNACOR_SQLITE_FUNCTIONS(X)                                                                                   \
    X(initialize)                                                                                                      \
    X(open_v2)                                                                                                         \
    X(close_v2)                                                                                                        \
    X(errcode)                                                                                                         \
    X(errmsg)                                                                                                          \
    X(errstr)                                                                                                          \
    X(extended_result_codes)                                                                                           \
    X(busy_timeout)                                                                                                    \
    X(db_config)                                                                                                       \
    X(limit)                                                                                                           \
    X(progress_handler)                                                                                                \
    X(get_autocommit)                                                                                                  \
    X(prepare_v3)                                                                                                      \
    X(step)                                                                                                            \
    X(reset)                                                                                                           \
    X(finalize)                                                                                                        \
    X(clear_bindings)                                                                                                  \
    X(bind_text)                                                                                                       \
    X(bind_int)                                                                                                        \
    X(bind_int64)                                                                                                      \
    X(bind_null)                                                                                                       \
    X(column_count)                                                                                                    \
    X(column_type)                                                                                                     \
    X(column_text)                                                                                                     \
    X(column_bytes)                                                                                                    \
    X(column_int64)

struct SqliteApi {
#define VENNACOR_SQLITE_MEMBER(name) decltype(&::sqlite3_##name) name = nullptr;
    VENNACOR_SQLITE_FUNCTIONS(VENNACOR_SQLITE_MEMBER)
#undef VENNACOR_SQLITE_MEMBER
};

struct SqliteLoad {
    std::optional<SqliteApi> api;
    QString reason; // the loader's text when it could not be loaded
};

const SqliteLoad& LoadedSqlite()
{
    static const SqliteLoad loaded = [] {
        RuntimeLibrary library(kSqliteFile);
        SqliteApi api;
#define VENNACOR_SQLITE_BIND(name) library.bind(api.name, "sqlite3_" #name);
        VENNACOR_SQLITE_FUNCTIONS(VENNACOR_SQLITE_BIND)
#undef VENNACOR_SQLITE_BIND
        SqliteLoad load;
        if (library.complete())
            load.api = api;
        else
            load.reason = library.reason();
        return load;
    }();
    return loaded;
}

// The bound functions; null when the library cannot be loaded.
const SqliteApi* SqliteLibrary()
{
    const auto& api = LoadedSqlite().api;
    return api ? &*api : nullptr;
}

// The functions, once InitLibrary() has succeeded: every path that reaches
// a statement or a connection has passed it.
const SqliteApi& Sql()
{
    return *SqliteLibrary();
}

DbError Err(int number, const QString& text, int systemError = 0)
{
    return {number, text, systemError};
}

DbError SqlError(sqlite3* db)
{
    if (!db)
        return Err(SQLITE_NOMEM, QString::fromUtf8(Sql().errstr(SQLITE_NOMEM)));
    const int rc = Sql().errcode(db) & 0xFF;
    if (rc == SQLITE_INTERRUPT)
        return Err(DbErr::UnknownFormat, QStringLiteral("A statement was stopped: it took more work than any "
                                                        "database of this program needs."));
    if (rc == SQLITE_TOOBIG)
        return Err(DbErr::UnknownFormat, QStringLiteral("The file holds a value or statement too long for any "
                                                        "database of this program."));
    return Err(rc, QString::fromUtf8(Sql().errmsg(db)));
}

DbError InitLibrary()
{
    if (!SqliteLibrary())
        return Err(DbErr::LibraryMissing, LoadedSqlite().reason);
    const int rc = Sql().initialize();
    if (rc != SQLITE_OK)
        return Err(DbErr::LibraryMissing, QString::fromUtf8(Sql().errstr(rc)));
    return {};
}

qsizetype CharacterCount(const QString& text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++n;
    return n;
}

DbError CheckName(const QString& name, const char* what)
{
    const QString kind = QString::fromLatin1(what);
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return Err(DbErr::InvalidName, QStringLiteral("'%1' is not a valid %2 name.").arg(name, kind));
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return Err(DbErr::InvalidName, QStringLiteral("A %1 name may not hold control characters.").arg(kind));
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("VennacorSys"), Qt::CaseInsensitive))
        return Err(DbErr::InvalidName, QStringLiteral("'%1' is a reserved %2 name.").arg(name, kind));
    return {};
}

// ---------------------------------------------------------------- open locks
//
// Closing any descriptor of a file drops every POSIX lock the process holds
// on it, SQLite's included. A descriptor is therefore closed only once no
// open of that file is left in the process; until then it is kept, unlocked.

struct FileKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};
struct FileUsers {
    int opens = 0;
    std::vector<int> idle;
};
std::mutex g_lockMutex;
std::map<FileKey, FileUsers> g_lockFiles;

class OpenLock {
public:
    OpenLock() = default;
    OpenLock(const OpenLock&) = delete;
    OpenLock& operator=(const OpenLock&) = delete;
    ~OpenLock() { release(); }

    DbError acquire(const QString& path, bool exclusive, bool writable)
    {
        const int fd = OpenNoForeignLink(path, (writable || exclusive) ? O_RDWR : O_RDONLY);
        if (fd < 0) {
            const int err = errno;
            if (err == ENOENT || err == ENOTDIR)
                return FileNotFoundError(path);
            return Err(DbErr::CannotOpen, QStringLiteral("Could not open '%1': %2").arg(path, SystemMessage(err)), err);
        }
        struct stat st { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return Err(DbErr::CannotOpen, QStringLiteral("'%1' is not a database file.").arg(path));
        }
        {
            std::lock_guard guard(g_lockMutex);
            key_ = {st.st_dev, st.st_ino};
            ++g_lockFiles[key_].opens;
        }
        fd_ = fd;
        struct flock lock { };
        lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kOpenLockByte;
        lock.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int err = errno;
            release();
            if (err == EAGAIN || err == EACCES)
                return Err(DbErr::FileInUse, QStringLiteral("Could not use '%1'; file already in use.").arg(path));
            return Err(DbErr::CannotOpen, QStringLiteral("Could not lock '%1': %2").arg(path, SystemMessage(err)), err);
        }
        return {};
    }

    void release()
    {
        if (fd_ < 0)
            return;
        struct flock lock { };
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kOpenLockByte;
        lock.l_len = 1;
        ::fcntl(fd_, F_OFD_SETLK, &lock);
        std::lock_guard guard(g_lockMutex);
        FileUsers& users = g_lockFiles[key_];
        users.idle.push_back(fd_);
        fd_ = -1;
        if (--users.opens == 0) {
            for (int fd : users.idle)
                ::close(fd);
            g_lockFiles.erase(key_);
        }
    }

private:
    int fd_ = -1;
    FileKey key_{};
};

// ---------------------------------------------------------------- connection

// One open database: the SQLite handle, its open lock and its statements.
// Tables share it; closing the database closes it for them too.
struct Connection {
    sqlite3* db = nullptr;
    OpenLock lock;
    bool readOnly = false;
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    // Progress callbacks in the current step (see kMaxProgress).
    int progress = 0;
    // The tables' running scans; any write or transaction step resets them
    // (and counts a generation), so that a scan never runs across a change.
    std::unordered_set<sqlite3_stmt*> scans;
    quint64 generation = 0;

    int step(sqlite3_stmt* stmt)
    {
        progress = 0;
        return Sql().step(stmt);
    }
    void endScans()
    {
        for (sqlite3_stmt* scan : scans)
            Sql().reset(scan);
        scans.clear();
        ++generation;
    }

    ~Connection() { close(); }

    void close()
    {
        for (auto& [sql, stmt] : statements)
            Sql().finalize(stmt);
        statements.clear();
        scans.clear();
        if (db) {
            Sql().close_v2(db);
            db = nullptr;
        }
        lock.release();
    }

    bool isOpen() const { return db != nullptr; }

    // A prepared statement for sql, reset and with no values bound; the text is
    // one statement only.
    sqlite3_stmt* prepare(const QString& sql, DbError& error)
    {
        const std::string key = sql.toStdString();
        auto found = statements.find(key);
        if (found != statements.end()) {
            Sql().reset(found->second);
            Sql().clear_bindings(found->second);
            return found->second;
        }
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        if (Sql().prepare_v3(db, key.c_str(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK) {
            error = SqlError(db);
            return nullptr;
        }
        if (tail && *tail) {
            Sql().finalize(stmt);
            error = Err(SQLITE_MISUSE, QStringLiteral("More than one statement."));
            return nullptr;
        }
        statements.emplace(key, stmt);
        return stmt;
    }

    // Runs a statement without results, with text values bound in order.
    DbError exec(const QString& sql, const QStringList& values = {})
    {
        endScans();
        DbError error;
        sqlite3_stmt* stmt = prepare(sql, error);
        if (!stmt)
            return error;
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray utf8 = values[i].toUtf8();
            Sql().bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = step(stmt)) == SQLITE_ROW) { }
        error = rc == SQLITE_DONE ? DbError{} : SqlError(db);
        Sql().reset(stmt);
        return error;
    }
};

void BindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    Sql().bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString ColumnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(Sql().column_text(stmt, column));
    return QString::fromUtf8(text, Sql().column_bytes(stmt, column));
}

// Runs stmt (bound already) and collects its rows as text.
DbError Rows(Connection& c, sqlite3_stmt* stmt, QList<QStringList>& rows)
{
    rows.clear();
    int rc;
    while ((rc = c.step(stmt)) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < Sql().column_count(stmt); ++i)
            row << ColumnText(stmt, i);
        rows << row;
    }
    DbError error = rc == SQLITE_DONE ? DbError{} : SqlError(c.db);
    Sql().reset(stmt);
    return error;
}

DbError Query(Connection& c, const QString& sql, const QStringList& values, QList<QStringList>& rows)
{
    DbError error;
    sqlite3_stmt* stmt = c.prepare(sql, error);
    if (!stmt)
        return error;
    for (int i = 0; i < values.size(); ++i)
        BindText(stmt, i + 1, values[i]);
    return Rows(c, stmt, rows);
}

DbError Configure(Connection& c)
{
    Sql().extended_result_codes(c.db, 0);
    Sql().busy_timeout(c.db, kBusyTimeoutMs);
    // A file from elsewhere (an import source) runs no code of its schema.
    Sql().db_config(c.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    Sql().db_config(c.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    Sql().limit(c.db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    Sql().limit(c.db, SQLITE_LIMIT_SQL_LENGTH, kMaxSqlBytes);
    Sql().limit(c.db, SQLITE_LIMIT_COLUMN, kMaxColumns);
    Sql().limit(c.db, SQLITE_LIMIT_ATTACHED, 0);
    Sql().progress_handler(
        c.db, kProgressOps,
        [](void* connection) { return ++static_cast<Connection*>(connection)->progress > kMaxProgress ? 1 : 0; }, &c);
    if (DbError e = c.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return e;
    if (!c.readOnly) {
        QList<QStringList> rows;
        if (DbError e = Query(c, QStringLiteral("PRAGMA journal_mode = DELETE"), {}, rows))
            return e;
    }
    return {};
}

// immutable: the file is read as it stands, read-only, without SQLite's
// locks and without heeding a journal beside it (a source from elsewhere,
// where a journal someone left would otherwise change or block the read).
DbError OpenConnection(Connection& c, const QString& path, bool readOnly, bool immutable = false)
{
    c.readOnly = readOnly || immutable;
    QByteArray native = QFile::encodeName(path);
    int flags = (c.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (immutable) {
        native = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    if (Sql().open_v2(native.constData(), &c.db, flags, nullptr) != SQLITE_OK) {
        DbError e = SqlError(c.db);
        c.close();
        return e;
    }
    return Configure(c);
}

// ---------------------------------------------------------------- table

class SqliteTable final : public DbTable {
public:
    SqliteTable(std::shared_ptr<Connection> c, const QString& name, const QString& rowKey,
                const QList<FieldDef>& fields, bool writable)
        : c_(std::move(c)), fields_(fields), writable_(writable)
    {
        QStringList columns;
        for (const FieldDef& f : fields)
            columns << QuoteId(f.name);
        const QString key = QuoteId(rowKey);
        const QString table = QuoteId(name);
        const QString select =
            QStringLiteral("SELECT %1, %2 FROM %3 ").arg(key, columns.join(QLatin1String(", ")), table);
        // Rows are read by one scan in key order; after a change through
        // the connection the scan starts again after the current row.
        selectFirst_ = select + QStringLiteral("ORDER BY %1").arg(key);
        selectNext_ = select + QStringLiteral("WHERE %1 > ?1 ORDER BY %1").arg(key);
        QStringList marks;
        QStringList sets;
        for (int i = 0; i < fields.size(); ++i) {
            marks << QStringLiteral("?%1").arg(i + 1);
            sets << QStringLiteral("%1 = ?%2").arg(columns[i]).arg(i + 1);
        }
        insert_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        update_ = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4")
                      .arg(table, sets.join(QLatin1String(", ")), key)
                      .arg(fields.size() + 1);
    }

    ~SqliteTable() override
    {
        endScan();
        for (sqlite3_stmt* stmt : {scanFirst_, scanNext_})
            Sql().finalize(stmt);
    }

    using DbTable::setValue;
    using DbTable::value;

    int fieldCount() const override { return int(fields_.size()); }
    FieldDef field(int position) const override
    {
        return position >= 0 && position < fields_.size() ? fields_[position] : FieldDef{};
    }
    int fieldIndex(const QString& name) const override
    {
        for (int i = 0; i < fields_.size(); ++i)
            if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    bool atEnd() const override { return !onRow_; }

    DbError moveFirst() override
    {
        cancelUpdate();
        return fetch(false);
    }
    DbError moveNext() override
    {
        if (!onRow_)
            return EngineError(DbErr::NoCurrentRecord);
        cancelUpdate();
        return fetch(true);
    }

    QVariant value(int position) const override
    {
        if (position < 0 || position >= fields_.size())
            return {};
        if (mode_ != Mode::None)
            return buffer_[position];
        return onRow_ ? row_[position] : QVariant();
    }

    DbError addNew() override
    {
        if (DbError e = writableCheck())
            return e;
        buffer_ = QVariantList(fields_.size());
        mode_ = Mode::Adding;
        return {};
    }
    DbError edit() override
    {
        if (DbError e = writableCheck())
            return e;
        if (!onRow_)
            return EngineError(DbErr::NoCurrentRecord);
        buffer_ = row_;
        mode_ = Mode::Editing;
        return {};
    }

    DbError setValue(int position, const QVariant& value) override
    {
        if (!c_->isOpen())
            return closed();
        if (mode_ == Mode::None)
            return EngineError(DbErr::UpdateWithoutEdit);
        if (position < 0 || position >= fields_.size())
            return Err(DbErr::ItemNotFound, QStringLiteral("Item not found in this collection."));
        const FieldDef& f = fields_[position];
        QVariant stored;
        if (!value.isValid() || value.isNull()) {
            stored = QVariant();
        } else if (f.type == FieldType::YesNo) {
            if (value.typeId() == QMetaType::Bool)
                stored = value.toBool();
            else if (bool ok = false; (value.toLongLong(&ok), ok))
                stored = value.toLongLong() != 0;
            else
                return mismatch(f);
        } else {
            if (value.typeId() != QMetaType::QString && !value.canConvert<QString>())
                return mismatch(f);
            const QString text = value.toString();
            if (text.isEmpty() && !f.allowZeroLength)
                return Err(DbErr::ZeroLength, QStringLiteral("Field '%1' cannot be a zero-length string.").arg(f.name));
            if (f.type == FieldType::Text && CharacterCount(text) > f.size)
                return Err(DbErr::FieldTooSmall, QStringLiteral("The field '%1' holds %2 characters; the value has %3.")
                                                     .arg(f.name)
                                                     .arg(f.size)
                                                     .arg(CharacterCount(text)));
            stored = text;
        }
        buffer_[position] = stored;
        return {};
    }

    DbError update() override
    {
        if (!c_->isOpen())
            return closed();
        if (mode_ == Mode::None)
            return EngineError(DbErr::UpdateWithoutEdit);
        if (DbError e = writableCheck())
            return e;
        DbError error;
        sqlite3_stmt* stmt = c_->prepare(mode_ == Mode::Adding ? insert_ : update_, error);
        if (!stmt)
            return error;
        for (int i = 0; i < fields_.size(); ++i) {
            const QVariant& v = buffer_[i];
            if (!v.isValid())
                Sql().bind_null(stmt, i + 1);
            else if (fields_[i].type == FieldType::YesNo)
                Sql().bind_int(stmt, i + 1, v.toBool() ? 1 : 0);
            else
                BindText(stmt, i + 1, v.toString());
        }
        if (mode_ == Mode::Editing)
            Sql().bind_int64(stmt, int(fields_.size()) + 1, rowid_);
        c_->endScans();
        const int rc = c_->step(stmt);
        error = rc == SQLITE_DONE ? DbError{} : SqlError(c_->db);
        Sql().reset(stmt);
        if (error)
            return error;
        if (mode_ == Mode::Editing)
            row_ = buffer_;
        cancelUpdate();
        return {};
    }

    void cancelUpdate() override
    {
        mode_ = Mode::None;
        buffer_.clear();
    }

    void close() override
    {
        cancelUpdate();
        endScan();
        onRow_ = false;
        closed_ = true;
    }

private:
    enum class Mode { None, Adding, Editing };

    DbError closed() const { return EngineError(DbErr::Closed); }
    DbError mismatch(const FieldDef& f) const
    {
        return Err(DbErr::TypeMismatch, QStringLiteral("Data type conversion error in field '%1'.").arg(f.name));
    }
    DbError writableCheck() const
    {
        if (closed_ || !c_->isOpen())
            return closed();
        if (!writable_ || c_->readOnly)
            return EngineError(DbErr::ReadOnly);
        return {};
    }

    // The table's own statement for sql (not the connection's shared ones:
    // it keeps running between the calls).
    sqlite3_stmt* scanStatement(sqlite3_stmt*& stmt, const QString& sql, DbError& error)
    {
        if (!stmt) {
            const QByteArray utf8 = sql.toUtf8();
            if (Sql().prepare_v3(c_->db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                 nullptr) != SQLITE_OK) {
                error = SqlError(c_->db);
                Sql().finalize(stmt);
                stmt = nullptr;
            }
        }
        return stmt;
    }

    void endScan()
    {
        if (scan_ && c_->scans.erase(scan_))
            Sql().reset(scan_);
        scan_ = nullptr;
    }

    // The next row of the scan; a new scan from the start (after false) or
    // after the current row when none runs (the connection changed
    // something meanwhile, which ends every scan).
    DbError fetch(bool after)
    {
        onRow_ = false;
        if (closed_ || !c_->isOpen())
            return closed();
        DbError error;
        if (!after || !scan_ || !c_->scans.count(scan_)) {
            endScan();
            sqlite3_stmt* stmt = after ? scanStatement(scanNext_, selectNext_, error)
                                       : scanStatement(scanFirst_, selectFirst_, error);
            if (!stmt)
                return error;
            Sql().reset(stmt);
            if (after)
                Sql().bind_int64(stmt, 1, rowid_);
            scan_ = stmt;
            c_->scans.insert(stmt);
        }
        const int rc = c_->step(scan_);
        if (rc == SQLITE_ROW) {
            rowid_ = Sql().column_int64(scan_, 0);
            row_ = QVariantList(fields_.size());
            for (int i = 0; i < fields_.size(); ++i) {
                if (Sql().column_type(scan_, i + 1) == SQLITE_NULL)
                    continue;
                if (fields_[i].type == FieldType::YesNo)
                    row_[i] = Sql().column_int64(scan_, i + 1) != 0;
                else
                    row_[i] = ColumnText(scan_, i + 1);
            }
            onRow_ = true;
            return {};
        }
        if (rc != SQLITE_DONE)
            error = SqlError(c_->db);
        endScan();
        return error;
    }

    std::shared_ptr<Connection> c_;
    QList<FieldDef> fields_;
    bool writable_;
    bool closed_ = false;
    QString selectFirst_, selectNext_, insert_, update_;
    sqlite3_stmt* scanFirst_ = nullptr;
    sqlite3_stmt* scanNext_ = nullptr;
    sqlite3_stmt* scan_ = nullptr; // the one running, if any
    bool onRow_ = false;
    sqlite3_int64 rowid_ = 0;
    QVariantList row_;
    Mode mode_ = Mode::None;
    QVariantList buffer_;
};

// ---------------------------------------------------------------- database

class SqliteDatabase final : public DbDatabase {
public:
    SqliteDatabase(std::shared_ptr<Connection> c, const QString& path, DbFormat format, const QString& locale)
        : c_(std::move(c)), path_(path), format_(format), locale_(locale)
    {
    }
    ~SqliteDatabase() override { close(); }

    QString path() const override { return path_; }
    DbFormat format() const override { return format_; }
    QString locale() const override { return locale_; }

    DbError defineTable(const QString& name, const QList<FieldDef>& fields) override
    {
        if (DbError e = writable())
            return e;
        if (DbError e = CheckName(name, "table"))
            return e;
        QString existing, existingKey;
        if (DbError e = findTable(name, existing, existingKey); e.number != DbErr::TableNotFound)
            return e ? e : Err(DbErr::TableExists, QStringLiteral("Table '%1' already exists.").arg(name));
        if (fields.isEmpty())
            return Err(DbErr::InvalidFieldDef, QStringLiteral("Table '%1' has no fields.").arg(name));
        QStringList columns;
        for (int i = 0; i < fields.size(); ++i) {
            const FieldDef& f = fields[i];
            if (DbError e = CheckName(f.name, "field"))
                return e;
            for (int j = 0; j < i; ++j)
                if (fields[j].name.compare(f.name, Qt::CaseInsensitive) == 0)
                    return Err(DbErr::DuplicateField, QStringLiteral("Field '%1' is defined twice.").arg(f.name));
            const QString q = QuoteId(f.name);
            QString check;
            switch (f.type) {
            case FieldType::Text:
                if (f.size < 5 || f.size > 255)
                    return Err(DbErr::InvalidFieldDef,
                               QStringLiteral("Text field '%1': size %2 is outside 5 to 255.").arg(f.name).arg(f.size));
                check = QStringLiteral("%1 IS NULL OR (typeof(%1) = 'text' AND length(%1) <= %2%3)")
                            .arg(q)
                            .arg(f.size)
                            .arg(f.allowZeroLength ? QString() : QStringLiteral(" AND %1 <> ''").arg(q));
                columns << QStringLiteral("%1 TEXT CHECK (%2)").arg(q, check);
                break;
            case FieldType::Memo:
                check = QStringLiteral("%1 IS NULL OR (typeof(%1) = 'text'%2)")
                            .arg(q, f.allowZeroLength ? QString() : QStringLiteral(" AND %1 <> ''").arg(q));
                columns << QStringLiteral("%1 TEXT CHECK (%2)").arg(q, check);
                break;
            case FieldType::YesNo:
                columns << QStringLiteral("%1 INTEGER CHECK (%1 IS NULL OR %1 IN (0, 1))").arg(q);
                break;
            }
        }
        QString rowKey;
        for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
            const QString key = QString::fromLatin1(candidate);
            bool taken = false;
            for (const FieldDef& f : fields)
                taken = taken || f.name.compare(key, Qt::CaseInsensitive) == 0;
            if (!taken) {
                rowKey = key;
                break;
            }
        }
        if (rowKey.isEmpty())
            return Err(DbErr::InvalidFieldDef,
                       QStringLiteral("Fields 'rowid', '_rowid_' and 'oid' cannot all be used."));

        // One savepoint: the table and its definition appear together.
        if (DbError e = c_->exec(QStringLiteral("SAVEPOINT vn_define")))
            return e;
        DbError error = c_->exec(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(QuoteId(name), columns.join(QLatin1String(", "))));
        if (!error)
            error = c_->exec(QStringLiteral("INSERT INTO %1 (Position, Name, RowKey) VALUES "
                                            "((SELECT COALESCE(MAX(Position), -1) + 1 FROM %1), ?1, ?2)")
                                 .arg(QuoteId(SqliteSysTable::Tables)),
                             {name, rowKey});
        for (int i = 0; !error && i < fields.size(); ++i) {
            const FieldDef& f = fields[i];
            const int type = f.type == FieldType::Text ? kTypeText : f.type == FieldType::Memo ? kTypeMemo : kTypeYesNo;
            error = c_->exec(QStringLiteral("INSERT INTO %1 (TableName, Position, Name, Type, Size, VariableLength, "
                                            "AllowZeroLength) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
                                 .arg(QuoteId(SqliteSysTable::Fields)),
                             {name, QString::number(i), f.name, QString::number(type),
                              QString::number(f.type == FieldType::Text ? f.size : 0),
                              QString::number(f.variableLength ? 1 : 0), QString::number(f.allowZeroLength ? 1 : 0)});
        }
        if (error) {
            c_->exec(QStringLiteral("ROLLBACK TO vn_define"));
            c_->exec(QStringLiteral("RELEASE vn_define"));
            return error;
        }
        return c_->exec(QStringLiteral("RELEASE vn_define"));
    }

    DbError listTables(QList<TableInfo>& tables) override
    {
        tables.clear();
        if (!c_->isOpen())
            return closedError();
        QList<QStringList> rows;
        if (DbError e = Query(
                *c_, QStringLiteral("SELECT Name FROM %1 ORDER BY Position").arg(QuoteId(SqliteSysTable::Tables)), {},
                rows))
            return e;
        for (const QStringList& row : rows)
            tables << TableInfo{row[0], false};
        for (const QString& sys : {SqliteSysTable::Info, SqliteSysTable::Tables, SqliteSysTable::Fields})
            tables << TableInfo{sys, true};
        return {};
    }

    DbError tableDefinition(const QString& name, QList<FieldDef>& fields) override
    {
        fields.clear();
        QString stored, rowKey;
        if (DbError e = findTable(name, stored, rowKey))
            return e;
        return loadFields(stored, fields);
    }

    DbError openTable(const QString& name, TableAccess access, std::unique_ptr<DbTable>& table) override
    {
        table.reset();
        QString stored, rowKey;
        if (DbError e = findTable(name, stored, rowKey))
            return e;
        QList<FieldDef> fields;
        if (DbError e = loadFields(stored, fields))
            return e;
        auto t = std::make_unique<SqliteTable>(c_, stored, rowKey, fields, access == TableAccess::Writable);
        if (DbError e = t->moveFirst())
            return e;
        table = std::move(t);
        return {};
    }

    DbError beginTransaction() override
    {
        if (!c_->isOpen())
            return closedError();
        const QString sql = depth_ == 0
                                ? (c_->readOnly ? QStringLiteral("BEGIN DEFERRED") : QStringLiteral("BEGIN IMMEDIATE"))
                                : QStringLiteral("SAVEPOINT vn_level%1").arg(depth_);
        if (DbError e = c_->exec(sql))
            return e;
        ++depth_;
        return {};
    }

    DbError commit() override
    {
        if (!c_->isOpen())
            return closedError();
        if (depth_ == 0)
            return noTransaction();
        const QString sql = depth_ == 1 ? QStringLiteral("COMMIT")
                                        : QStringLiteral("RELEASE vn_level%1").arg(depth_ - 1);
        DbError e = c_->exec(sql);
        if (!e)
            --depth_;
        syncDepth();
        return e;
    }

    DbError rollback() override
    {
        if (!c_->isOpen())
            return closedError();
        if (depth_ == 0)
            return noTransaction();
        DbError e;
        if (depth_ == 1) {
            e = c_->exec(QStringLiteral("ROLLBACK"));
        } else {
            const QString level = QStringLiteral("vn_level%1").arg(depth_ - 1);
            e = c_->exec(QStringLiteral("ROLLBACK TO ") + level);
            if (!e)
                e = c_->exec(QStringLiteral("RELEASE ") + level);
        }
        if (!e)
            --depth_;
        syncDepth();
        return e;
    }

    int transactionDepth() const override { return depth_; }

    void close() override
    {
        if (!c_->isOpen())
            return;
        if (depth_ > 0)
            c_->exec(QStringLiteral("ROLLBACK"));
        depth_ = 0;
        c_->close();
    }

private:
    DbError closedError() const { return EngineError(DbErr::Closed); }
    DbError noTransaction() const
    {
        return Err(DbErr::NoTransaction, QStringLiteral("Commit or rollback without a transaction begun."));
    }
    DbError writable() const
    {
        if (!c_->isOpen())
            return closedError();
        if (c_->readOnly)
            return EngineError(DbErr::ReadOnly);
        return {};
    }
    // SQLite ends a transaction by itself on some failures (disk full).
    void syncDepth()
    {
        if (c_->isOpen() && Sql().get_autocommit(c_->db))
            depth_ = 0;
    }

    // The stored name and row key of a table named name (letter case ignored).
    DbError findTable(const QString& name, QString& stored, QString& rowKey)
    {
        if (!c_->isOpen())
            return closedError();
        QList<QStringList> rows;
        if (DbError e = Query(*c_, QStringLiteral("SELECT Name, RowKey FROM %1").arg(QuoteId(SqliteSysTable::Tables)),
                              {}, rows))
            return e;
        for (const QStringList& row : rows) {
            if (row[0].compare(name, Qt::CaseInsensitive) == 0) {
                stored = row[0];
                rowKey = row[1];
                // The row key is one of SQLite's names of the rowid; any
                // other column would make each read of a row a search.
                if (rowKey != QLatin1String("rowid") && rowKey != QLatin1String("_rowid_") &&
                    rowKey != QLatin1String("oid"))
                    return Err(DbErr::UnknownFormat, QStringLiteral("Table '%1' has no valid row key.").arg(name));
                return {};
            }
        }
        return Err(DbErr::TableNotFound, QStringLiteral("Cannot find the input table '%1'.").arg(name));
    }

    DbError loadFields(const QString& table, QList<FieldDef>& fields)
    {
        QList<QStringList> rows;
        if (DbError e = Query(*c_,
                              QStringLiteral("SELECT Name, Type, Size, VariableLength, AllowZeroLength FROM %1 "
                                             "WHERE TableName = ?1 ORDER BY Position")
                                  .arg(QuoteId(SqliteSysTable::Fields)),
                              {table}, rows))
            return e;
        for (const QStringList& row : rows) {
            FieldDef f;
            f.name = row[0];
            const int type = row[1].toInt();
            f.type = type == kTypeText ? FieldType::Text : type == kTypeMemo ? FieldType::Memo : FieldType::YesNo;
            f.size = row[2].toInt();
            f.variableLength = row[3].toInt() != 0;
            f.allowZeroLength = row[4].toInt() != 0;
            fields << f;
        }
        if (fields.isEmpty())
            return Err(DbErr::UnknownFormat, QStringLiteral("Table '%1' has no stored fields.").arg(table));
        return {};
    }

    std::shared_ptr<Connection> c_;
    QString path_;
    DbFormat format_;
    QString locale_;
    int depth_ = 0;
};

DbError UnknownFormat(const QString& path)
{
    return Err(DbErr::UnknownFormat, QStringLiteral("Unrecognized database format '%1'.").arg(path));
}

// Reads the engine's own information; files without it are not ours.
DbError ReadInfo(Connection& c, const QString& path, DbFormat& format, QString& locale)
{
    QList<QStringList> rows;
    DbError error = Query(c, QStringLiteral("SELECT Name, Value FROM %1").arg(QuoteId(SqliteSysTable::Info)), {}, rows);
    if (error) {
        const int rc = Sql().errcode(c.db);
        if (rc == SQLITE_NOTADB || rc == SQLITE_ERROR || rc == SQLITE_CORRUPT)
            return UnknownFormat(path);
        return error;
    }
    QMap<QString, QString> info;
    for (const QStringList& row : rows)
        info.insert(row[0], row[1]);
    if (info.value(QStringLiteral("Format")) != kFormatName)
        return UnknownFormat(path);
    // The engine writes plain tables and their indexes only. A view, a
    // trigger, a virtual table or a generated column was put there by
    // someone else: it would run code of the file's on every read or
    // write, so the file is refused.
    if (DbError e = Query(c,
                          QStringLiteral("SELECT (SELECT count(*) FROM sqlite_master WHERE type NOT IN ('table', "
                                         "'index') OR (type = 'table' AND sql LIKE 'CREATE VIRTUAL%')) + "
                                         "(SELECT count(*) FROM sqlite_master AS m, pragma_table_xinfo(m.name) AS x "
                                         "WHERE m.type = 'table' AND x.hidden IN (2, 3))"),
                          {}, rows))
        return e;
    if (rows.isEmpty() || rows[0].value(0) != QLatin1String("0"))
        return Err(
            DbErr::UnknownFormat,
            QStringLiteral("'%1' holds views, triggers or generated columns, which no database of this program has.")
                .arg(path));
    format = info.value(QStringLiteral("Version")) == QLatin1String("1.1") ? DbFormat::Version11 : DbFormat::Version20;
    locale = info.value(QStringLiteral("Locale"));
    return {};
}

// Writes the engine's tables into the new, empty file at path.
DbError WriteNewFile(const QString& path, const QString& locale, DbFormat format)
{
    Connection c;
    if (DbError e = OpenConnection(c, path, false))
        return e;
    const QStringList statements = {
        QStringLiteral("BEGIN IMMEDIATE"),
        QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId),
        QStringLiteral("PRAGMA user_version = %1").arg(kLayoutVersion),
        QStringLiteral("CREATE TABLE %1 (Name TEXT PRIMARY KEY, Value TEXT NOT NULL)")
            .arg(QuoteId(SqliteSysTable::Info)),
        QStringLiteral("CREATE TABLE %1 (Position INTEGER PRIMARY KEY, Name TEXT NOT NULL, RowKey TEXT NOT NULL)")
            .arg(QuoteId(SqliteSysTable::Tables)),
        QStringLiteral("CREATE TABLE %1 (TableName TEXT NOT NULL, Position INTEGER NOT NULL, Name TEXT NOT NULL, "
                       "Type INTEGER NOT NULL, Size INTEGER NOT NULL, VariableLength INTEGER NOT NULL, "
                       "AllowZeroLength INTEGER NOT NULL, PRIMARY KEY (TableName, Position))")
            .arg(QuoteId(SqliteSysTable::Fields)),
    };
    for (const QString& sql : statements)
        if (DbError e = c.exec(sql))
            return e;
    const QString insert =
        QStringLiteral("INSERT INTO %1 (Name, Value) VALUES (?1, ?2)").arg(QuoteId(SqliteSysTable::Info));
    for (const auto& [name, value] :
         {std::pair{QStringLiteral("Format"), kFormatName}, std::pair{QStringLiteral("Version"), DbFormatText(format)},
          std::pair{QStringLiteral("Locale"), locale}})
        if (DbError e = c.exec(insert, {name, value}))
            return e;
    return c.exec(QStringLiteral("COMMIT"));
}

void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString SqliteEngine::libraryFile() const
{
    return QString::fromLatin1(kSqliteFile);
}

bool SqliteEngine::recognizes(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    return file.read(16) == QByteArray("SQLite format 3", 16);
}

// The new file is built under a temporary name beside the target and linked
// into place only when complete, so a target either does not exist or is a
// whole database; link() also refuses a target that appeared meanwhile.
DbError SqliteEngine::createDatabase(const QString& path, const QString& locale, DbFormat format,
                                     std::unique_ptr<DbDatabase>& db)
{
    db.reset();
    if (DbError e = InitLibrary())
        return e;
    const QByteArray target = QFile::encodeName(path);
    struct stat st { };
    const auto exists = [&] {
        return Err(DbErr::DatabaseExists, QStringLiteral("Database '%1' already exists.").arg(path));
    };
    if (::lstat(target.constData(), &st) == 0)
        return exists();
    const QFileInfo fi(path);
    QByteArray temp = QFile::encodeName(fi.absolutePath() + QLatin1String("/.") + fi.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return CannotCreateError(path, err);
    }
    // mkostemp makes the file the owner's alone; the database gets the mode
    // any new file gets, so that the users of a shared folder can read it.
    ::fchmod(fd, NewFileMode());
    ::close(fd);
    const QString tempPath = QFile::decodeName(temp);
    DbError error = WriteNewFile(tempPath, locale, format);
    if (!error) {
        if (::link(temp.constData(), target.constData()) != 0) {
            const int err = errno;
            bool placed = false;
            if (err != EEXIST) {
                // File systems without hard links: a rename that refuses a target.
                placed = ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0;
                if (!placed && errno != EEXIST)
                    error = CannotCreateError(path, errno);
            }
            if (!placed && !error)
                error = exists();
        }
    }
    ::unlink(temp.constData());
    ::unlink((temp + "-journal").constData());
    if (error)
        return error;
    SyncFolder(fi.absolutePath());
    DbOpenOptions options;
    options.exclusive = true;
    return openDatabase(path, options, db);
}

DbError SqliteEngine::openDatabase(const QString& path, const DbOpenOptions& options, std::unique_ptr<DbDatabase>& db)
{
    db.reset();
    if (DbError e = InitLibrary())
        return e;
    auto c = std::make_shared<Connection>();
    if (DbError e = c->lock.acquire(path, options.exclusive, !options.readOnly))
        return e;
    // A transaction cut short (the program was killed) leaves its journal
    // behind; a read-only connection cannot roll it back, so a writable one
    // does that first where the file may be written. A source from
    // elsewhere is read as it stands, whatever lies beside it.
    if (options.readOnly && !options.immutable && QFileInfo::exists(path + QLatin1String("-journal"))) {
        Connection recover;
        if (!OpenConnection(recover, path, false)) {
            QList<QStringList> rows;
            Query(recover, QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, rows);
        }
    }
    if (DbError e = OpenConnection(*c, path, options.readOnly, options.immutable))
        return e.number == SQLITE_NOTADB ? UnknownFormat(path) : e;
    DbFormat format = DbFormat::Version20;
    QString locale;
    if (DbError e = ReadInfo(*c, path, format, locale))
        return e;
    db = std::make_unique<SqliteDatabase>(c, path, format, locale);
    return {};
}
