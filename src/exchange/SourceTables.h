#pragma once
// The reading side of the database imports: the tables of an Access file,
// the field names of a source table, and the source table itself for the
// import run, for every import type (MS-Access, dBASE III/IV/5.0, FoxPro
// 2.0-3.0, Paradox 3.X-5.X) behind one small interface.
//
// Access files (genuine Jet files and the program's own SQLite .MDB files)
// are read through the engine registry; dBASE and FoxPro tables through
// DbfReader, Paradox tables through ParadoxReader (their byte layouts are at
// the top of JetEngine.cpp, DbfFile.cpp and ParadoxFile.cpp).
//
// The password part of a connect text ("PWD=secret;" or empty) is kept by the
// caller from one step to the next; only ListAccessTables and ListSourceFields
// ask for it (through a PasswordAsk), the import run uses what they found.
// Widget-free: the listings give their failures as an Outcome for the caller
// to show.

#include "DbEngine.h"
#include "DbfFile.h"
#include "FieldText.h"
#include "Outcome.h"
#include "PasswordPrompt.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The import types, numbered like their items in the import menu (the
// dialog's command value is the item + 20). The dBASE and FoxPro items
// stand where the "Datenbank-Format" export has the same tables: their
// numbers are the export's variants.
enum class SourceType : int {
    Access = 2,
    DBase3 = int(DbfVariant::DBase3),
    DBase4 = int(DbfVariant::DBase4),
    DBase5 = int(DbfVariant::DBase5),
    FoxPro20 = int(DbfVariant::FoxPro20),
    FoxPro25 = int(DbfVariant::FoxPro25),
    FoxPro26 = int(DbfVariant::FoxPro26),
    FoxPro30 = int(DbfVariant::FoxPro30),
    Paradox3 = 10,
    Paradox4 = 11,
    Paradox5 = 12,
};

inline constexpr SourceType kSourceTypes[] = {
    SourceType::Access,   SourceType::DBase3,   SourceType::DBase4,   SourceType::DBase5,
    SourceType::FoxPro20, SourceType::FoxPro25, SourceType::FoxPro26, SourceType::FoxPro30,
    SourceType::Paradox3, SourceType::Paradox4, SourceType::Paradox5,
};

// The type of an import menu item (2..12); nullopt for the others.
std::optional<SourceType> SourceTypeOfItem(int item);
// The type name: empty for MS-Access, "dBASE III" … "Paradox 5.X".
QString SourceTypeName(SourceType type);
// The driver file the old engine needed for the type: "MSXB3032.DLL" for
// dBASE and FoxPro, "MSPX3032.DLL" for Paradox, empty for MS-Access.
QString SourceDriverFile(SourceType type);
// The connect text: the type name, ";" and the password part.
QString SourceConnect(SourceType type, const QString& passwordPart);

// Where a source table is: for MS-Access the database file's path and the
// table's name; for the others the folder and the table's file name. Short
// (8.3) names do not exist here, so the file name is used as it is.
struct SourceLocation {
    SourceType type = SourceType::Access;
    QString location;
    QString name;
    // The file that holds the table: the Access file, or folder + file name.
    QString filePath() const;
    // The table's name: for MS-Access the name, for the others the file
    // name without its extension (from the last ".").
    QString tableName() const;
};

// An open source table: its field names and its records in table order.
class SourceTable {
public:
    virtual ~SourceTable() = default;
    // The field names in table order.
    virtual QStringList fieldNames() const = 0;
    // The next record, one value per field: the text (a bool for an Access
    // yes/no field) or an invalid QVariant for a missing value, told apart
    // from the empty text. False at the end of the table (error() is then
    // none) and when a record cannot be read (error() says why).
    virtual bool next(QList<QVariant>& values) = 0;
    // The next record as the import run takes it (FieldBytes: Windows-1252,
    // a missing value empty; a yes/no value as its text), with the ends and
    // errors of next(). Readers that hold the bytes give them without a
    // QVariant between.
    virtual bool next(FieldBytes& values);
    virtual const DbError& error() const = 0;
    // A table file cut short: the records its header announces and those
    // the file holds whole (deleted ones counted). Only the whole ones are
    // read; nullopt when the file holds all it announces.
    struct Cut {
        qint64 announced = 0;
        qint64 whole = 0;
    };
    virtual std::optional<Cut> cut() const { return std::nullopt; }
    // Closes the table and releases its file.
    virtual void close() = 0;
};

// Opens the source table read-only and shared, with the connect text of the
// type and the password part; it does not ask for a password. A protected
// source without its password (or with a wrong one) is DbErr::PasswordNeeded;
// a missing file DbErr::FileNotFound; a table file our readers refuse gives
// DbErr::UnknownFormat with the reader's German text. Access tables are read
// in a transaction that lasts as long as the table is open.
DbError OpenSourceTable(const SourceLocation& source, const QString& passwordPart, std::unique_ptr<SourceTable>& table,
                        DbEngine& engine = DefaultDbEngine());

// The ordinary tables of an Access file, in the order the file keeps them,
// into tables. The password part starts empty; when the file needs a
// password, askPassword is asked for it and the open is tried again, until
// it opens or the answer is empty (Declined, no message; no askPassword is
// an empty answer). passwordPart gives back the part the file opened with,
// for the caller to keep for the next steps. A file that cannot be opened,
// or whose catalog cannot be read, is Failed with SourceFailureText
// (critical, caption as title) and the engine's error. A file without
// ordinary tables is Done with an empty list.
Outcome ListAccessTables(const QString& path, const PasswordAsk& askPassword, QString& passwordPart,
                         const QString& caption, QStringList& tables, DbEngine& engine = DefaultDbEngine());

// Appends the field names of the source table to fields, in table order
// (Done). A protected source asks askPassword (again after a wrong one); a
// non-empty answer goes into passwordPart and the open is tried again, an
// empty one (or no askPassword) is Declined without a message. Any other
// failure is Failed with SourceFailureText (critical, caption as title).
Outcome ListSourceFields(const SourceLocation& source, QString& passwordPart, const PasswordAsk& askPassword,
                         const QString& caption, QStringList& fields, DbEngine& engine = DefaultDbEngine());

// The message for a failed open of a source: a library missing (648,
// naming libraryFile, or the error's own German text where a reader names
// the library it needs), no driver for the type (3170, naming the
// driver file and the initialisation file iniFile), or any other failure
// ("Datenbank kann nicht importiert werden!" and the error's text).
QString SourceFailureText(SourceType type, const DbError& error, const QString& libraryFile, const QString& iniFile);
// The program's initialisation file name: the program's name + ".INI".
QString ProgramIniFileName();
