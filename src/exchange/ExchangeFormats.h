#pragma once
// The exchange formats in one table: one row per format the program writes
// or reads, with its place in the "&Export" and "&Import" menus, the command
// value the selection dialog sends back for it, its name on the command line,
// the type name and extension of its files, and which writer or reader (and
// which of its variants) does the work. The main window's menus and its
// dispatch, the batch mode and its --help all read their formats from here.
// Widget-free: the menu texts are plain strings the windows turn into items.

#include "Kontrollwert.h"
#include "Outcome.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

class Database;

// The code that writes a format.
enum class FormatWriter {
    None, // not written
    Text, // RunTextExport; code: TextExportFormat
    Ascii, // the program's own ASCII copy beside the database (SaveAsciiCopy)
    Access, // ExportAccess; code: AccessVersion
    Dbf, // ExportDbf; code: DbfVariant
    Paradox, // ExportParadox; code: ParadoxVersion
};

// The code that reads a format into a new database.
enum class FormatReader {
    None, // not read
    MergeData, // RunMergeDataImport, through the field mapping
    Table, // RunTableImport through the field mapping; code: SourceType
    Ascii, // ImportAsciiDatabase, no mapping
    VCard, // RunAddressBookImport, no mapping
    Utf8Csv, // RunAddressBookImport, or the mapping when the header names other columns
};

// Where an export sits: the "&Export" menu itself or its submenu "Datenbank-Format".
enum class ExportMenu { Export, DatabaseFormat };

struct ExportSide {
    FormatWriter writer = FormatWriter::None;
    int code = 0;
    ExportMenu menu = ExportMenu::Export;
    int item = 0; // 1-based in its menu
    const char* caption = nullptr; // with its access key; null: the format's type name
    const char* objectName = nullptr;
    // The selection pane's value; None: the item runs at once, without the pane.
    Kontrollwert command = Kontrollwert::None;
};

struct ImportSide {
    FormatReader reader = FormatReader::None;
    int code = 0;
    int item = 0; // 1 … 15 of the "&Import" menu
    const char* caption = nullptr; // with its access key; null: the type name + " -Format"
    const char* objectName = nullptr;
    // What the file dialog calls the source ("<fileType>-Datei").
    const char* fileType = nullptr;
    // The import pane's value; None: converted without the pane.
    Kontrollwert command = Kontrollwert::None;
};

struct ExchangeFormat {
    const char* batchName; // on the command line: "dbase3"
    const char* typeName; // "dBASE III": the engine's connect type for tables
    const char* extension; // of its files, with the period: ".DBF"
    ExportSide exporting;
    ImportSide importing;
    // What --help says of it beside its name; null: nothing.
    const char* note = nullptr;

    bool writes() const { return exporting.writer != FormatWriter::None; }
    bool reads() const { return importing.reader != FormatReader::None; }
    QString exportCaption() const;
    QString importCaption() const;
};

// Every format, the exports in their menu order first, then those that are
// only read.
std::span<const ExchangeFormat> ExchangeFormats();

// The format the batch's --export / --import names; null for an unknown name.
const ExchangeFormat* ExportFormatNamed(const QString& batchName);
const ExchangeFormat* ImportFormatNamed(const QString& batchName);
// The format of an import menu item (1 … 15); null for others.
const ExchangeFormat* ImportFormatOfItem(int item);
// The format whose import pane value is command (21 … 32, 35); null for others.
const ExchangeFormat* ImportFormatOfCommand(int command);
// The writer's format of a written format; nullopt for another writer.
template <class Code> std::optional<Code> WriterCode(const ExchangeFormat& format, FormatWriter writer)
{
    if (format.exporting.writer != writer)
        return std::nullopt;
    return Code(format.exporting.code);
}

// "Datenbank-Format": writes the whole open database beside it in an Access,
// dBASE, FoxPro or Paradox format (the codec shows the status line and
// refreshes the free space); its outcome, a failure for another writer.
Outcome WriteDatabaseFormat(Database& db, const ExchangeFormat& format);

// The table type of a dBASE, FoxPro or Paradox variant, or of a reader's
// table code: "dBASE III" … "Paradox 5.X"; empty for others.
QString TableTypeName(FormatWriter writer, int code);
QString SourceTableTypeName(int sourceType);

// The formats, for the batch's --help: every written one in the order of
// the export menus, every read one in the order of the import menu.
std::vector<const ExchangeFormat*> WrittenFormats();
std::vector<const ExchangeFormat*> ReadFormats();
