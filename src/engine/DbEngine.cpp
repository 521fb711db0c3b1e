#include "DbEngine.h"

#include "FileHelpers.h"
#include "JetEngine.h"
#include "SqliteEngine.h"

QString DbFormatText(DbFormat format)
{
    return format == DbFormat::Version11 ? QStringLiteral("1.1") : QStringLiteral("2.0");
}

QString DbErrorText(const DbError& error)
{
    if (error.german)
        return error.text;
    ErrorKind kind = error.systemError != 0 ? ErrorKindOfErrno(error.systemError) : ErrorKind::Other;
    if (kind == ErrorKind::Other) {
        switch (error.number) {
        case DbErr::FileNotFound:
            kind = ErrorKind::NotFound;
            break;
        case DbErr::CannotOpen:
            kind = ErrorKind::NoPermission;
            break;
        case DbErr::UnknownFormat:
            kind = ErrorKind::Damaged;
            break;
        case DbErr::PasswordNeeded:
            kind = ErrorKind::WrongPassword;
            break;
        case DbErr::ReadOnly:
            kind = ErrorKind::ReadOnly;
            break;
        case DbErr::FileInUse:
            kind = ErrorKind::InUse;
            break;
        default:
            break;
        }
    }
    return ErrorTextOf(kind, error.text);
}

ConnectInfo ConnectInfo::parse(const QString& connect)
{
    ConnectInfo info;
    const qsizetype semicolon = connect.indexOf(QLatin1Char(';'));
    info.type = (semicolon < 0 ? connect : connect.left(semicolon)).trimmed();
    if (semicolon < 0)
        return info;
    // The rest is a list of KEY=value parts, each ended by ";".
    const QStringList parts = connect.mid(semicolon + 1).split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (part.left(eq).trimmed().compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0)
            info.password = part.mid(eq + 1);
    }
    return info;
}

DbError DbTable::setValue(const QString& name, const QVariant& value)
{
    const int position = fieldIndex(name);
    if (position < 0)
        return {DbErr::ItemNotFound, QStringLiteral("Item not found in this collection: ") + name};
    return setValue(position, value);
}

DbTransaction::DbTransaction(DbDatabase& db) : db_(db), error_(db.beginTransaction()), open_(!error_) { }

DbTransaction::~DbTransaction()
{
    if (open_)
        db_.rollback();
}

DbError DbTransaction::commit()
{
    if (!open_)
        return error_ ? error_ : DbError{DbErr::NoTransaction, EngineError(DbErr::NoTransaction).text};
    DbError e = db_.commit();
    // A failed commit leaves the transaction to be rolled back by the scope.
    open_ = e && db_.transactionDepth() > 0;
    return e;
}

DbError DbTransaction::rollback()
{
    if (!open_)
        return error_ ? error_ : DbError{DbErr::NoTransaction, EngineError(DbErr::NoTransaction).text};
    open_ = false;
    return db_.rollback();
}

bool DbEngine::recognizes(const QString&) const
{
    return true;
}

void DbEngineRegistry::registerBackend(const QStringList& types, std::shared_ptr<DbEngine> backend)
{
    for (const QString& type : types)
        backends_.emplace_back(type, backend);
}

std::shared_ptr<DbEngine> DbEngineRegistry::backendFor(const QString& type, const QString& path) const
{
    std::shared_ptr<DbEngine> first;
    for (const auto& [name, backend] : backends_) {
        if (name.compare(type, Qt::CaseInsensitive) != 0)
            continue;
        if (!first)
            first = backend;
        if (path.isEmpty() || backend->recognizes(path))
            return backend;
    }
    return first;
}

QString DbEngineRegistry::libraryFile() const
{
    const auto own = backendFor(QString());
    return own ? own->libraryFile() : QString();
}

static DbError NoDriver(const QString& type)
{
    return {DbErr::NoIsamDriver, QStringLiteral("Could not find installable ISAM for \"%1\".").arg(type)};
}

DbError DbEngineRegistry::createDatabase(const QString& path, const QString& locale, DbFormat format,
                                         std::unique_ptr<DbDatabase>& db)
{
    db.reset();
    const auto own = backendFor(QString());
    if (!own)
        return NoDriver(QString());
    return own->createDatabase(path, locale, format, db);
}

DbError DbEngineRegistry::openDatabase(const QString& path, const DbOpenOptions& options,
                                       std::unique_ptr<DbDatabase>& db)
{
    db.reset();
    const ConnectInfo connect = ConnectInfo::parse(options.connect);
    const auto backend = backendFor(connect.type, path);
    if (!backend)
        return NoDriver(connect.type);
    return backend->openDatabase(path, options, db);
}

DbEngineRegistry& DefaultDbEngine()
{
    static DbEngineRegistry registry = [] {
        DbEngineRegistry r;
        r.registerBackend({QString()}, std::make_shared<SqliteEngine>());
        // Access files of other programs share the empty type; a Jet header
        // tells them from ours.
        r.registerBackend({QString()}, std::make_shared<JetEngine>());
        return r;
    }();
    return registry;
}

QString EngineLibraryFile()
{
    return DefaultDbEngine().libraryFile();
}

DbError EngineError(int number)
{
    switch (number) {
    case DbErr::ReadOnly:
        return {number, QStringLiteral("Cannot update. Database or object is read-only.")};
    case DbErr::NoCurrentRecord:
        return {number, QStringLiteral("No current record.")};
    case DbErr::UpdateWithoutEdit:
        return {number, QStringLiteral("Update or CancelUpdate without AddNew or Edit.")};
    case DbErr::NoTransaction:
        return {number, QStringLiteral("No transaction is open.")};
    case DbErr::Closed:
        return {number, QStringLiteral("Object invalid or no longer set.")};
    case DbErr::PasswordNeeded:
        return {number, QStringLiteral("Not a valid password.")};
    default:
        return {number, QString()};
    }
}

DbError FileNotFoundError(const QString& path)
{
    return {DbErr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path)};
}

DbError CannotCreateError(const QString& path, int err)
{
    return {DbErr::CannotOpen, QStringLiteral("Could not create '%1': %2").arg(path, SystemMessage(err)), err};
}
