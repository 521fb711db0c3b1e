#include "SourceTables.h"

#include "ExchangeFormats.h"
#include "DbfFile.h"
#include "FileHelpers.h"
#include "ParadoxFile.h"
#include "PasswordPrompt.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

bool IsParadox(SourceType type)
{
    return type == SourceType::Paradox3 || type == SourceType::Paradox4 || type == SourceType::Paradox5;
}

// An import that needs a library the system cannot load.
QString LibraryNeededText(const QString& libraryFile)
{
    return QStringLiteral("Für den Importvorgang wird die") + kCrLf + QStringLiteral("Datei ") + libraryFile +
           QStringLiteral(" benötigt...");
}

// Why a table file our readers could not open cannot be opened: it is not
// there, it may not be read, or (it opens) its content is refused.
// The reader's text is German already; it goes into the message as it is.
DbError FileFailure(const QString& path, const QString& readerText)
{
    DbError e{DbErr::UnknownFormat, readerText, 0, true};
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        e.number = DbErr::FileNotFound;
        e.systemError = ENOENT;
        return e;
    }
    QFile probe(path);
    errno = 0;
    if (!probe.open(QIODevice::ReadOnly)) {
        e.number = DbErr::CannotOpen;
        e.systemError = errno;
    }
    return e;
}

// A value of a record as the import run takes it: a text as it stands, a
// yes/no value as its text, a missing value empty.
void AppendValue(FieldBytes& values, const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        values.append(QStringView(*static_cast<const QString*>(value.constData())));
    } else {
        const QString text = value.isValid() && !value.isNull() ? value.toString() : QString();
        values.append(QStringView(text));
    }
}

DbError PasswordNeeded()
{
    return {DbErr::PasswordNeeded, QStringLiteral("Not a valid password.")};
}

// An Access table through the engine, read inside a transaction.
class EngineSource final : public SourceTable {
public:
    EngineSource(std::unique_ptr<DbDatabase> db, std::unique_ptr<DbTable> table)
        : db_(std::move(db)), table_(std::move(table))
    {
    }
    ~EngineSource() override { close(); }

    QStringList fieldNames() const override
    {
        QStringList names;
        if (table_)
            for (int i = 0; i < table_->fieldCount(); ++i)
                names << table_->fieldName(i);
        return names;
    }

    bool next(QList<QVariant>& values) override
    {
        values.clear();
        if (error_ || !table_ || table_->atEnd())
            return false;
        const int n = table_->fieldCount();
        values.reserve(n);
        for (int i = 0; i < n; ++i)
            values << table_->value(i);
        // A failure to move on belongs to the next record, not to this one.
        error_ = table_->moveNext();
        return true;
    }

    bool next(FieldBytes& values) override
    {
        values.clear();
        if (error_ || !table_ || table_->atEnd())
            return false;
        const int n = table_->fieldCount();
        for (int i = 0; i < n; ++i) {
            QByteArrayView utf8;
            bool missing = false;
            if (!table_->textBytes(i, utf8, missing))
                AppendValue(values, table_->value(i));
            else if (missing)
                values.append(QByteArrayView());
            else
                values.appendUtf8(utf8);
        }
        error_ = table_->moveNext();
        return true;
    }

    const DbError& error() const override { return error_; }

    void close() override
    {
        if (table_)
            table_->close();
        table_.reset();
        if (db_) {
            if (db_->transactionDepth() > 0)
                db_->commit();
            db_->close();
        }
        db_.reset();
    }

private:
    std::unique_ptr<DbDatabase> db_;
    std::unique_ptr<DbTable> table_;
    DbError error_;
};

class DbfSource final : public SourceTable {
public:
    DbError open(const QString& path)
    {
        if (reader_.open(path))
            return {};
        return FileFailure(path, reader_.errorText());
    }

    QStringList fieldNames() const override { return reader_.fieldNames(); }

    bool next(QList<QVariant>& values) override
    {
        if (error_)
            return false;
        if (reader_.next(values))
            return true;
        values.clear();
        if (!reader_.errorText().isEmpty())
            error_ = {DbErr::UnknownFormat, reader_.errorText(), 0, true};
        return false;
    }

    const DbError& error() const override { return error_; }
    std::optional<Cut> cut() const override
    {
        if (!reader_.countClamped())
            return std::nullopt;
        return Cut{reader_.declaredCount(), reader_.recordCount()};
    }
    void close() override { reader_.close(); }

private:
    DbfReader reader_;
    DbError error_;
};

class ParadoxSource final : public SourceTable {
public:
    DbError open(const QString& path, const QString& passwordPart)
    {
        switch (reader_.open(path)) {
        case ParadoxReader::Status::Ok:
            break;
        case ParadoxReader::Status::PasswordNeeded: {
            QString password = PasswordOfPart(passwordPart);
            const bool right = !password.isEmpty() && reader_.unlock(password);
            password.fill(QLatin1Char('\0'));
            if (!right) {
                reader_.close();
                return PasswordNeeded();
            }
            break;
        }
        case ParadoxReader::Status::Failed:
            if (!reader_.missingLibrary().isEmpty())
                return {DbErr::LibraryMissing, LibraryNeededText(reader_.missingLibrary()), 0, true};
            return FileFailure(path, reader_.errorText());
        }
        count_ = reader_.recordCount();
        return {};
    }

    QStringList fieldNames() const override { return reader_.fieldNames(); }

    bool next(QList<QVariant>& values) override
    {
        values.clear();
        if (error_ || index_ >= count_)
            return false;
        if (!reader_.readRecord(index_, values)) {
            values.clear();
            error_ = {DbErr::UnknownFormat, reader_.errorText(), 0, true};
            return false;
        }
        ++index_;
        return true;
    }

    bool next(FieldBytes& values) override
    {
        values.clear();
        if (error_ || index_ >= count_)
            return false;
        if (!reader_.readRecord(index_, values)) {
            values.clear();
            error_ = {DbErr::UnknownFormat, reader_.errorText(), 0, true};
            return false;
        }
        ++index_;
        return true;
    }

    const DbError& error() const override { return error_; }
    void close() override
    {
        reader_.close();
        count_ = 0;
    }

private:
    ParadoxReader reader_;
    int index_ = 0;
    int count_ = 0;
    DbError error_;
};

DbError OpenAccessTable(const SourceLocation& source, const QString& passwordPart, std::unique_ptr<SourceTable>& table,
                        DbEngine& engine)
{
    std::unique_ptr<DbDatabase> db;
    const DbOpenOptions options{.exclusive = false,
                                .readOnly = true,
                                .connect = SourceConnect(source.type, passwordPart),
                                .immutable = true,
                                .table = source.name};
    if (DbError e = engine.openDatabase(source.location, options, db))
        return e;
    if (DbError e = db->beginTransaction()) {
        db->close();
        return e;
    }
    std::unique_ptr<DbTable> t;
    if (DbError e = db->openTable(source.name, TableAccess::ReadOnly, t)) {
        db->close();
        return e;
    }
    table = std::make_unique<EngineSource>(std::move(db), std::move(t));
    return {};
}

} // namespace

bool SourceTable::next(FieldBytes& values)
{
    values.clear();
    QList<QVariant> row;
    if (!next(row))
        return false;
    for (const QVariant& value : row)
        AppendValue(values, value);
    return true;
}

std::optional<SourceType> SourceTypeOfItem(int item)
{
    if (item < int(SourceType::Access) || item > int(SourceType::Paradox5))
        return std::nullopt;
    return SourceType(item);
}

QString SourceTypeName(SourceType type)
{
    if (type == SourceType::Access)
        return QString();
    return SourceTableTypeName(int(type));
}

QString SourceDriverFile(SourceType type)
{
    if (type == SourceType::Access)
        return QString();
    return IsParadox(type) ? QStringLiteral("MSPX3032.DLL") : QStringLiteral("MSXB3032.DLL");
}

QString SourceConnect(SourceType type, const QString& passwordPart)
{
    return SourceTypeName(type) + QLatin1Char(';') + passwordPart;
}

QString SourceLocation::filePath() const
{
    if (type == SourceType::Access)
        return location;
    if (location.isEmpty())
        return name;
    return location.endsWith(QLatin1Char('/')) ? location + name : location + QLatin1Char('/') + name;
}

QString SourceLocation::tableName() const
{
    if (type == SourceType::Access)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

DbError OpenSourceTable(const SourceLocation& source, const QString& passwordPart, std::unique_ptr<SourceTable>& table,
                        DbEngine& engine)
{
    table.reset();
    if (source.type == SourceType::Access)
        return OpenAccessTable(source, passwordPart, table, engine);
    if (IsParadox(source.type)) {
        auto paradox = std::make_unique<ParadoxSource>();
        if (DbError e = paradox->open(source.filePath(), passwordPart))
            return e;
        table = std::move(paradox);
        return {};
    }
    auto dbf = std::make_unique<DbfSource>();
    if (DbError e = dbf->open(source.filePath()))
        return e;
    table = std::move(dbf);
    return {};
}

namespace {

// A source that could not be listed, with its message.
Outcome SourceFailed(SourceType type, const DbError& e, const QString& caption, DbEngine& engine)
{
    return Outcome::Failed(SourceFailureText(type, e, engine.libraryFile(), ProgramIniFileName()), MsgIcon::Critical,
                           caption)
        .withError(e.number, e.text);
}

// The password part asked for; empty when no one can be asked.
QString AskedPart(const PasswordAsk& askPassword)
{
    return askPassword ? askPassword() : QString();
}

} // namespace

Outcome ListAccessTables(const QString& path, const PasswordAsk& askPassword, QString& passwordPart,
                         const QString& caption, QStringList& tables, DbEngine& engine)
{
    tables.clear();
    passwordPart.clear();
    std::unique_ptr<DbDatabase> db;
    while (true) {
        const DbOpenOptions options{.exclusive = false,
                                    .readOnly = true,
                                    .connect = SourceConnect(SourceType::Access, passwordPart),
                                    .immutable = true};
        const DbError e = engine.openDatabase(path, options, db);
        if (!e)
            break;
        if (e.number != DbErr::PasswordNeeded)
            return SourceFailed(SourceType::Access, e, caption, engine);
        passwordPart = AskedPart(askPassword);
        if (passwordPart.isEmpty())
            return Outcome::Ended(OutcomeKind::Declined);
    }
    DbError e;
    {
        QList<TableInfo> infos;
        DbTransaction transaction(*db);
        e = transaction.error();
        if (!e)
            e = db->listTables(infos);
        if (!e) {
            for (const TableInfo& info : infos)
                if (!info.system)
                    tables << info.name;
            transaction.commit();
        }
    }
    db->close();
    if (e) {
        tables.clear();
        return SourceFailed(SourceType::Access, e, caption, engine);
    }
    return Outcome::Done();
}

Outcome ListSourceFields(const SourceLocation& source, QString& passwordPart, const PasswordAsk& askPassword,
                         const QString& caption, QStringList& fields, DbEngine& engine)
{
    while (true) {
        std::unique_ptr<SourceTable> table;
        const DbError e = OpenSourceTable(source, passwordPart, table, engine);
        if (!e) {
            fields << table->fieldNames();
            table->close();
            return Outcome::Done();
        }
        if (e.number != DbErr::PasswordNeeded)
            return SourceFailed(source.type, e, caption, engine);
        const QString answer = AskedPart(askPassword);
        if (answer.isEmpty())
            return Outcome::Ended(OutcomeKind::Declined);
        passwordPart = answer;
    }
}

QString SourceFailureText(SourceType type, const DbError& error, const QString& libraryFile, const QString& iniFile)
{
    const QString blank = QStringLiteral(" ");
    switch (error.number) {
    case DbErr::LibraryMissing:
        // A reader's own library names itself; the engine's is libraryFile.
        return error.german ? error.text : LibraryNeededText(libraryFile);
    case DbErr::NoIsamDriver: {
        const QString typeName = SourceTypeName(type);
        const QString driver = SourceDriverFile(type);
        return QStringLiteral("Für den Importvorgang aus") + blank + typeName + blank + QStringLiteral("muß") + kCrLf +
               QStringLiteral("die Datei") + blank + driver + blank + QStringLiteral("im Windows-System-") + kCrLf +
               QStringLiteral("Verzeichnis vorhanden sein. Weiterhin ist der") + kCrLf +
               QStringLiteral("entsprechende Eintrag in der Initialisierungs-") + kCrLf + QStringLiteral("datei") +
               blank + iniFile + blank + QStringLiteral("essentiell:") + kCrLf + kCrLf +
               QStringLiteral("Installable ISAMs") + kCrLf + typeName + QLatin1Char('=') + driver;
    }
    default:
        return QStringLiteral("Datenbank kann nicht importiert werden!") + kCrLf + DbErrorText(error);
    }
}

QString ProgramIniFileName()
{
    return ProgramName() + QStringLiteral(".INI");
}
