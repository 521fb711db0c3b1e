#pragma once
// Paradox tables (.DB): the export of the whole database as a table of
// alpha fields in the formats of Paradox 3.x, 4.x and 5.x, written by our own
// codec, and the reader the import uses, which checks a file's header and
// block chain itself before pxlib reads it.
//
// Widget-free; messages go through the Prompter. The byte layout is at the
// top of ParadoxFile.cpp.

#include "Outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class Database;
class FieldBytes;
class Prompter;

enum class ParadoxVersion { V3, V4, V5 };

// "Paradox 3.X", "Paradox 4.X", "Paradox 5.X".
QString ParadoxTypeName(ParadoxVersion version);
// The version byte a table of that version carries at 0x39.
int ParadoxVersionByte(ParadoxVersion version);
// The table the export writes: the database's folder and base name with ".DB".
QString ParadoxExportTarget(const Database& db);

// One alpha column of a table to write: its name and its size in bytes.
struct ParadoxAlphaField {
    QByteArray name;
    int size = 0;
};
// The sixteen columns of the export: NUMMER (5), then the segments (30 each)
// named by their captions in upper case without the colon, "STRASSE" for
// the street.
QList<ParadoxAlphaField> ParadoxExportFields();

// The complete bytes of a table of alpha fields; rows hold one value per
// field, Windows-1252 bytes (cut to the field's size).
QByteArray BuildParadoxTable(ParadoxVersion version, const QByteArray& tableName,
                             const QList<ParadoxAlphaField>& fields, const QList<QList<QByteArray>>& rows);

// Exports the live addresses 1 .. liveCount of db in index order to target
// as a table of that version. The file is written beside the target and
// renamed over it when complete; an existing file is replaced without a
// question. The outcome says "Exportvorgang abgeschlossen!" or the failure.
Outcome ExportParadox(Database& db, ParadoxVersion version, const QString& target);

// A Paradox table opened for reading. open() checks the file before pxlib
// sees it; an encrypted table reads only after unlock() with its password.
// Values: text for alpha and memo; numbers, dates and logicals as
// FieldText.h renders them (decimal comma, "TT.MM.JJJJ", "Wahr"); an invalid
// QVariant for a blank field (Paradox keeps no empty text apart from blank).
class ParadoxReader {
public:
    enum class Status { Ok, PasswordNeeded, Failed };

    ParadoxReader();
    ~ParadoxReader();
    ParadoxReader(const ParadoxReader&) = delete;
    ParadoxReader& operator=(const ParadoxReader&) = delete;

    Status open(const QString& path);
    // For an encrypted table: true when password is the table's; the rows
    // are then readable. The password is not kept.
    bool unlock(const QString& password);
    // open(), and for an encrypted table the password asked through
    // prompter ("Kennwort-Schutz") until it is right or the answer is empty.
    Status open(const QString& path, Prompter& prompter);

    bool isOpen() const;
    bool encrypted() const;
    int versionByte() const;
    QStringList fieldNames() const;
    int recordCount() const;
    // The values of record 0 .. recordCount() − 1, in field order; false
    // (with errorText) when it cannot be read.
    bool readRecord(int index, QList<QVariant>& values);
    // The same values as the import run takes them (FieldText.h): alpha
    // fields of a Windows-1252 table as their bytes, without a QString.
    bool readRecord(int index, FieldBytes& values);

    // The German text for the caller to show after a failure.
    QString errorText() const { return error_; }
    // After open() failed on an encrypted table because the library that
    // decrypts it cannot be loaded: its file name (errorText() then holds
    // the loader's reason). Empty otherwise.
    QString missingLibrary() const { return missingLibrary_; }
    void close();

private:
    // The stored bytes of the record; nullptr (with errorText) when it
    // cannot be read.
    const char* recordBytes(int index);

    struct Impl;
    std::unique_ptr<Impl> d;
    QString error_;
    QString missingLibrary_;
};

// The password prompt of the database imports (AskPassword of
// PasswordPrompt.h): the bare answer, trimmed, empty for cancel.
QString AskParadoxPassword(Prompter& prompter);
