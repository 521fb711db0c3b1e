#pragma once
// The database engine seam: databases of named tables with sized text, memo
// and yes/no fields, read in table order, written row by row, in transactions.
//
// A caller holds a DbEngine (usually DefaultDbEngine(), the registry that
// picks a backend by the type named in the connect text) and works through
// the objects it opens:
//
//     std::unique_ptr<DbDatabase> db;
//     if (DbError e = engine.openDatabase(path, {.exclusive = true}, db)) ...
//     DbTransaction tx(*db);
//     std::unique_ptr<DbTable> t;
//     db->openTable("Adressen", TableAccess::Writable, t);
//     t->addNew(); t->setValue(0, QStringLiteral("1")); t->update();
//     tx.commit();
//
// Every operation that can fail gives a DbError; number 0 is success. The
// numbers callers tell apart are in DbErr. A missing value (NULL) is an
// invalid QVariant, told apart from the empty text (a QString).

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

// Error numbers of the engine. 648, 3031 and 3170 are the ones callers act
// on; the others name the failures the engine finds itself. Failures that
// come from the storage library keep that library's number and text.
namespace DbErr {
constexpr int None = 0;
constexpr int LibraryMissing = 648; // the engine's library cannot be loaded
constexpr int PasswordNeeded = 3031; // the database needs a password
constexpr int NoIsamDriver = 3170; // no backend for the connect type
constexpr int DatabaseExists = 3204; // create: the file is already there
constexpr int FileNotFound = 3024; // open: no such file
constexpr int FileInUse = 3045; // open: another open keeps it (exclusive)
constexpr int CannotOpen = 3051; // open: the file cannot be opened (rights)
constexpr int UnknownFormat = 3343; // not a database of this engine
constexpr int TableExists = 3010;
constexpr int TableNotFound = 3078;
constexpr int ItemNotFound = 3265; // no field of that name or position
constexpr int InvalidName = 3125; // empty, too long or with control characters
constexpr int DuplicateField = 3191;
constexpr int InvalidFieldDef = 3259; // text size outside 5..255, no fields
constexpr int ReadOnly = 3027; // a write through a read-only open
constexpr int FieldTooSmall = 3163; // text longer than its field
constexpr int ZeroLength = 3315; // empty text where the field refuses it
constexpr int TypeMismatch = 3421; // a value the field's type cannot take
constexpr int NoCurrentRecord = 3021;
constexpr int UpdateWithoutEdit = 3020; // update without addNew or edit
constexpr int NoTransaction = 3034; // commit or rollback without begin
constexpr int Closed = 3420; // the object was closed
} // namespace DbErr

struct DbError {
    int number = DbErr::None;
    QString text;
    // The POSIX errno behind the failure, 0 when none (or not known).
    int systemError = 0;
    // The text is already the German text a message shows (our own
    // readers' findings), not the engine's or the library's own.
    bool german = false;
    explicit operator bool() const { return number != DbErr::None; }
};

// The failures whose engine text is always the same, with that text:
// ReadOnly, NoCurrentRecord, UpdateWithoutEdit, NoTransaction, Closed,
// PasswordNeeded ("Not a valid password."). Any other number gets an empty
// text.
DbError EngineError(int number);
// FileNotFound for path: "Could not find file '<path>'."
DbError FileNotFoundError(const QString& path);
// CannotOpen while creating path, with the system's text of err after it.
DbError CannotCreateError(const QString& path, int err);

// The text a message shows for an engine failure: the German text of its
// kind (from the errno behind it, else from its number) with the engine's
// own text after it in parentheses (ErrorTextOf); a German text as it is.
QString DbErrorText(const DbError& error);

// The locale text every database of the program is created with.
inline const QString kDbLocaleGeneral = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

// The file format version asked for at creation ("1.1" or "2.0"); kept in the file.
enum class DbFormat { Version11, Version20 };
QString DbFormatText(DbFormat format);

enum class FieldType { Text, Memo, YesNo };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0; // text: 5..255 characters; memo and yes/no: 0
    bool variableLength = true;
    bool allowZeroLength = false;
    bool operator==(const FieldDef&) const = default;

    static FieldDef text(const QString& name, int size, bool allowZeroLength = true)
    {
        return {name, FieldType::Text, size, true, allowZeroLength};
    }
    static FieldDef memo(const QString& name, bool allowZeroLength = true)
    {
        return {name, FieldType::Memo, 0, true, allowZeroLength};
    }
    static FieldDef yesNo(const QString& name) { return {name, FieldType::YesNo, 0, false, false}; }
};

struct TableInfo {
    QString name;
    bool system = false; // the engine's own tables; ordinary tables are false
    bool operator==(const TableInfo&) const = default;
};

// The connect text "dBASE IV;" or ";PWD=secret;": the type before the first
// ";" (empty for the program's own databases) and an optional password.
struct ConnectInfo {
    QString type;
    QString password;
    static ConnectInfo parse(const QString& connect);
};

struct DbOpenOptions {
    bool exclusive = false; // keeps every other open out while open
    bool readOnly = false; // every write is refused with DbErr::ReadOnly
    QString connect; // see ConnectInfo
    // A file from elsewhere (an import source): read-only, read as it
    // stands; a journal beside it is neither rolled back nor heeded.
    bool immutable = false;
    // The table the caller opens next, when it knows it: an engine may read
    // it together with the catalog. The open's outcome is the same.
    QString table;
};

enum class TableAccess { ReadOnly, Writable };

// An open table: a cursor over its rows in table order (the order they were
// appended), positioned on the first row when opened.
class DbTable {
public:
    virtual ~DbTable() = default;

    virtual int fieldCount() const = 0;
    virtual FieldDef field(int position) const = 0;
    QString fieldName(int position) const { return field(position).name; }
    // Position of a field by name (letter case ignored), -1 when none.
    virtual int fieldIndex(const QString& name) const = 0;

    // True past the last row (at once for an empty table).
    virtual bool atEnd() const = 0;
    virtual DbError moveFirst() = 0;
    virtual DbError moveNext() = 0;
    // The current row's value: QString for text and memo, bool for yes/no,
    // an invalid QVariant for a missing value (and when there is no row).
    virtual QVariant value(int position) const = 0;
    QVariant value(const QString& name) const { return value(fieldIndex(name)); }
    // The current row's text value as the backend holds it, UTF-8, without
    // a QVariant between (for readers of many rows): missing set for a
    // missing value. False when the backend keeps the value otherwise (or
    // it is no text); value() gives it then.
    virtual bool textBytes(int position, QByteArrayView& utf8, bool& missing) const
    {
        Q_UNUSED(position);
        Q_UNUSED(utf8);
        Q_UNUSED(missing);
        return false;
    }

    // addNew starts a new row (every value missing), edit changes the current
    // one; setValue fills the buffer; update stores it (a new row goes last,
    // the cursor stays where it was); cancelUpdate drops the buffer.
    virtual DbError addNew() = 0;
    virtual DbError edit() = 0;
    virtual DbError setValue(int position, const QVariant& value) = 0;
    DbError setValue(const QString& name, const QVariant& value);
    virtual DbError update() = 0;
    virtual void cancelUpdate() = 0;

    virtual void close() = 0;
};

class DbDatabase {
public:
    virtual ~DbDatabase() = default;

    virtual QString path() const = 0;
    virtual DbFormat format() const = 0;
    virtual QString locale() const = 0;

    // Creates a table with exactly these fields in this order.
    virtual DbError defineTable(const QString& name, const QList<FieldDef>& fields) = 0;
    // Ordinary tables in the order they were defined, then the system tables.
    virtual DbError listTables(QList<TableInfo>& tables) = 0;
    // The stored definition of a table's fields, in order.
    virtual DbError tableDefinition(const QString& name, QList<FieldDef>& fields) = 0;
    virtual DbError openTable(const QString& name, TableAccess access, std::unique_ptr<DbTable>& table) = 0;

    // Transactions nest; an outer commit puts everything on the disk before it
    // returns. Closing the database with a transaction open rolls it back.
    virtual DbError beginTransaction() = 0;
    virtual DbError commit() = 0;
    virtual DbError rollback() = 0;
    virtual int transactionDepth() const = 0;

    // Rolls back what is open, closes its tables' access and releases the file.
    virtual void close() = 0;
};

// A transaction for a scope: begun on construction, rolled back when it is
// left without commit().
class DbTransaction {
public:
    explicit DbTransaction(DbDatabase& db);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;
    // The outcome of the begin.
    const DbError& error() const { return error_; }
    DbError commit();
    DbError rollback();

private:
    DbDatabase& db_;
    DbError error_;
    bool open_ = false;
};

// One kind of database file. The backend for the program's own databases
// takes the empty type; foreign-file backends take theirs ("dBASE IV").
class DbEngine {
public:
    virtual ~DbEngine() = default;
    // The file name of the library the engine needs, for messages.
    virtual QString libraryFile() const = 0;
    // A new, empty database (an existing file fails with DbErr::DatabaseExists),
    // open exclusively and writable.
    virtual DbError createDatabase(const QString& path, const QString& locale, DbFormat format,
                                   std::unique_ptr<DbDatabase>& db) = 0;
    virtual DbError openDatabase(const QString& path, const DbOpenOptions& options,
                                 std::unique_ptr<DbDatabase>& db) = 0;
    // Whether the file at path is one this backend reads (for backends that
    // share a connect type). The default claims every file.
    virtual bool recognizes(const QString& path) const;
};

// The engine callers use: it hands each open to the backend registered for
// the connect text's type, DbErr::NoIsamDriver when there is none. Backends
// sharing a type are asked in the order registered; the first that
// recognizes the file opens it (the first registered when none does).
class DbEngineRegistry final : public DbEngine {
public:
    void registerBackend(const QStringList& types, std::shared_ptr<DbEngine> backend);
    // The backend for a type (letter case ignored) and file, or null.
    std::shared_ptr<DbEngine> backendFor(const QString& type, const QString& path = QString()) const;

    QString libraryFile() const override;
    DbError createDatabase(const QString& path, const QString& locale, DbFormat format,
                           std::unique_ptr<DbDatabase>& db) override;
    DbError openDatabase(const QString& path, const DbOpenOptions& options, std::unique_ptr<DbDatabase>& db) override;

private:
    std::vector<std::pair<QString, std::shared_ptr<DbEngine>>> backends_;
};

// The program's registry, with the backend for its own databases registered.
DbEngineRegistry& DefaultDbEngine();
// The file name of the library the program's own databases need.
QString EngineLibraryFile();
