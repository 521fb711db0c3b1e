#pragma once
// dBASE and FoxPro tables (.DBF): the export of the whole open database as a
// table of sixteen character columns, and a reader for the import that opens
// any dBASE III/IV/5.0 and FoxPro 2.x/3.0 (Visual FoxPro) table with its memo
// file. Our own codec on plain files; the byte layout is at the top of
// DbfFile.cpp. Widget-free: the export gives its outcome.

#include "Outcome.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class Database;

// The table types of the "Datenbank-Format" export, numbered like its menu
// items 3 to 9.
enum class DbfVariant : int {
    DBase3 = 3,
    DBase4 = 4,
    DBase5 = 5,
    FoxPro20 = 6,
    FoxPro25 = 7,
    FoxPro26 = 8,
    FoxPro30 = 9,
};

inline constexpr DbfVariant kDbfVariants[] = {DbfVariant::DBase3,   DbfVariant::DBase4,   DbfVariant::DBase5,
                                              DbfVariant::FoxPro20, DbfVariant::FoxPro25, DbfVariant::FoxPro26,
                                              DbfVariant::FoxPro30};

// What a variant writes into the file header.
struct DbfVariantInfo {
    quint8 version; // byte 0
    quint8 languageDriver; // byte 29, code page 1252 in the variant's own numbering
    bool backlink; // 263 bytes after the terminator (FoxPro 3.0)
    bool fieldOffsets; // field descriptors carry the field's place in the record (FoxPro)
};
const DbfVariantInfo& DbfVariantOf(DbfVariant variant);
// "dBASE III" … "FoxPro 3.0", also the engine's connect type (ExchangeFormats).
QString DbfTypeName(DbfVariant variant);

// The file the export writes: db.basePath + ".DBF".
QString DbfExportTarget(const Database& db);

// The sixteen columns of the export: "NUMMER" (5) and the segments (30 each)
// in screen order, named by their captions in upper case without the colon,
// "STRASSE" for "STRAßE".
QStringList DbfExportColumnNames();

// Exports the live addresses 1..liveCount in index order to target as a table
// of the variant. The file is written beside target and renamed over it when
// complete: a failure keeps an existing file whole. An existing file is
// replaced without a question. The outcome says "Exportvorgang
// abgeschlossen!" or the failure.
Outcome ExportDbf(Database& db, DbfVariant variant, const QString& target);
// The same to DbfExportTarget(db).
Outcome ExportDbf(Database& db, DbfVariant variant);

// A field of a table as the reader found it.
struct DbfField {
    QString name;
    char type = 'C'; // 'C' character, 'M' memo, 'N', 'D', 'L', …
    int length = 0;
    int decimals = 0;
    int offset = 0; // in the record, after the deletion flag
    int nullBit = -1; // Visual FoxPro: the field's bit in _NullFlags, -1 when not nullable
};

// Reads a table in file order. open() checks the header before it trusts it:
// the field descriptors are found by scanning for the terminator (never by
// the header length alone), every field must fit the record, the records
// must start inside the file, and the record count is clamped to what the
// file holds. Every failure gives a German text for the caller to show.
class DbfReader {
public:
    DbfReader() = default;
    DbfReader(const DbfReader&) = delete;
    DbfReader& operator=(const DbfReader&) = delete;

    bool open(const QString& path);
    void close();
    // Empty when nothing failed.
    const QString& errorText() const { return error_; }

    quint8 version() const { return version_; }
    quint8 languageDriver() const { return languageDriver_; }
    // The table's own fields in order; the hidden _NullFlags field is not among them.
    const QList<DbfField>& fields() const { return fields_; }
    QStringList fieldNames() const;
    // Records in the file (deleted ones included), the header's count clamped
    // to the file's size.
    int recordCount() const { return recordCount_; }
    // The header names more records than the file holds (it is cut, or an
    // end mark stands where a record was announced).
    bool countClamped() const { return countClamped_; }
    // The number of records the header names.
    qint64 declaredCount() const { return declaredCount_; }

    // The next record that is not marked deleted, one value per field: the
    // text (character fields without their trailing blanks, memo fields with
    // their memo text; dates, logicals and numbers as FieldText.h renders
    // them) or an invalid QVariant for a value the table marks missing
    // (FoxPro null flag, an empty date, number or logical). False at the end of the table and when a
    // record cannot be read (then errorText() says why).
    bool next(QList<QVariant>& values);
    // The place (1, 2, …) in the file of the record next() gave last.
    int recordNumber() const { return recordIndex_; }

private:
    bool fail(const QString& detail);
    bool openMemo(const QString& path);
    std::optional<QString> memoText(const QByteArray& pointer);
    QString decode(QByteArrayView bytes) const;

    QFile file_;
    QFile memo_;
    QString path_;
    QString error_;
    quint8 version_ = 0;
    quint8 languageDriver_ = 0;
    bool dosCodePage_ = false;
    QList<DbfField> fields_;
    int nullFlagsOffset_ = -1;
    int nullFlagsLength_ = 0;
    qint64 headerLength_ = 0;
    int recordLength_ = 0;
    int recordCount_ = 0;
    qint64 declaredCount_ = 0;
    bool countClamped_ = false;
    int recordIndex_ = 0;
    enum class MemoKind { None, DBase3, DBase4, FoxPro } memoKind_ = MemoKind::None;
    qint64 memoBlockSize_ = 512;
    QByteArray record_;
};
