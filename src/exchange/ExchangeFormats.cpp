/*
 * Keeps one constant table with a row for each exchange format and answers questions about it by
 * batch name, menu item, command, or writer and type code. A row joins an export side and an
 * import side, and a format that goes one way only leaves the other side as {}. The lookups hand
 * out pointers into this static table, so the caller never frees them, and null means that no row
 * fits. WriteDatabaseFormat takes such a row and turns its plain integer code back into the enum
 * of the writer named beside it.
 */
#include "ExchangeFormats.h"

#include "AccessExport.h"
#include "Database.h"
#include "DbfFile.h"
#include "ParadoxFile.h"
#include "SourceTables.h"
#include "TextExport.h"

#include <algorithm>
#include <iterator>

namespace {

using W = FormatWriter;
using R = FormatReader;
using K = Kontrollwert;
// Item numbers start again at 1 in each of the two menus, so an export item is identified only
// together with its menu: item 3 is Ami Pro under the first and dBASE III under the second.
constexpr ExportMenu kExport = ExportMenu::Export;
constexpr ExportMenu kDatabase = ExportMenu::DatabaseFormat;

// The rows store type codes of different enums in one int. With one overload per enum, a value of
// another type in a row does not compile. The int has a meaning only beside its writer or reader.
constexpr int Code(TextExportFormat f)
{
    return int(f);
}
constexpr int Code(AccessVersion v)
{
    return int(v);
}
// These values run from 3 to 9 and must stay in step with kInfo in DbfFile.cpp, which is indexed
// by value minus 3: FoxPro30 is 9 and takes entry 6, the last.
constexpr int Code(DbfVariant v)
{
    return int(v);
}
constexpr int Code(ParadoxVersion v)
{
    return int(v);
}
// Used on import sides only; SourceTableTypeName compares against this number.
constexpr int Code(SourceType t)
{
    return int(t);
}

// The menus: "&Export" items 1 … 11, its "Datenbank-Format" items 1 … 12,
// "&Import" items 1 … 15. A null caption is the type name (export) or the
// type name followed by " -Format" (import).
const ExchangeFormat kFormats[] = {
    // "&Export": merge data, delimited text, the own ASCII copy, CSV, DIF
    {"msword",
     "Serienbrief-Steuer",
     ".DAT",
     {W::Text, Code(TextExportFormat::MsWord), kExport, 1, "Serienbrief-Format &MS-Word", "M_Export_1", K::ExportWord},
     {R::MergeData, 0, 1, "Serienbrief-Format MS-&Word", "M_ImportWord", "Serienbrief-Steuer", K::ImportWord},
     "Serienbrief-Daten"},
    {"wordperfect",
     "WordPerfect",
     ".DAT",
     {W::Text, Code(TextExportFormat::WordPerfect), kExport, 2, "Serienbrief-Format &WordPerfect", "M_Export_2",
      K::ExportWordPerfect},
     {}},
    {"amipro",
     "Ami Pro",
     ".SAM",
     {W::Text, Code(TextExportFormat::AmiPro), kExport, 3, "Serienbrief-Format Ami &Pro", "M_Export_3",
      K::ExportAmiPro},
     {}},
    {"tabelle",
     "Dokument-Tabelle",
     ".DOC",
     {W::Text, Code(TextExportFormat::DocumentTable), kExport, 4, "Dokument-&Tabellen-Format", "M_Export_4",
      K::ExportTable},
     {}},
    {"trennzeichen",
     "Trennzeichen",
     ".DAT",
     {W::Text, Code(TextExportFormat::FreeDelimiter), kExport, 5, "&Frei definierte Trennzeichen", "M_Export_5",
      K::ExportFreeDelimiter},
     {}},
    {"vennacor",
     "ASCII",
     ".DBK",
     {W::Ascii, 0, kExport, 6, "Vennacor-Format (ASCII)", "M_Export_6", K::None},
     {R::Ascii, 0, 13, "&Vennacor-Format (ASCII)", "M_ImportAscii", "ASCII", K::None},
     "eigenes ASCII-Format"},
    {"csv",
     "CSV",
     ".CSV",
     {W::Text, Code(TextExportFormat::Csv), kExport, 7, "&CSV-Format", "M_Export_7", K::ExportCsv},
     {}},
    {"dif",
     "DIF",
     ".DIF",
     {W::Text, Code(TextExportFormat::Dif), kExport, 8, "&DIF-Format", "M_Export_8", K::ExportDif},
     {}},
    // Today's address books and spreadsheets, after the old formats.
    {"vcard4",
     "vCard 4.0",
     ".VCF",
     {W::Text, Code(TextExportFormat::VCard40), kExport, 9, "vCard &4.0 (Adressbücher)", "M_Export_VCard40",
      K::ExportVCard40},
     {}},
    {"vcard3",
     "vCard 3.0",
     ".VCF",
     {W::Text, Code(TextExportFormat::VCard30), kExport, 10, "vCard &3.0 (ältere Telefone)", "M_Export_VCard30",
      K::ExportVCard30},
     {}},
    // A UTF-8 CSV file whose header names the segments' captions is read
    // without the pane; any other header is mapped on it.
    {"csv-utf8",
     "CSV-UTF-8",
     ".CSV",
     {W::Text, Code(TextExportFormat::Utf8Csv), kExport, 11, "CSV-Format &UTF-8 (Tabellen)", "M_Export_Utf8Csv",
      K::ExportUtf8Csv},
     {R::Utf8Csv, 0, 15, "CSV-Format &UTF-8 (Tabellen)", "M_ImportUtf8Csv", "CSV-UTF-8", K::ImportUtf8Csv},
     "UTF-8 mit Kopfzeile"},
    // "Datenbank-Format": Access, then the ten table formats, which the
    // import menu offers as its items 3 … 12.
    {"access11",
     "MS-Access 1.1",
     ".MDB",
     {W::Access, Code(AccessVersion::V11), kDatabase, 1, "MS-&Access 1.1", "M_ExportAccess11", K::None},
     {}},
    {"access20",
     "MS-Access 2.0",
     ".MDB",
     {W::Access, Code(AccessVersion::V20), kDatabase, 2, "MS-&Access 2.0", "M_ExportAccess20", K::None},
     {}},
    {"dbase3",
     "dBASE III",
     ".DBF",
     {W::Dbf, Code(DbfVariant::DBase3), kDatabase, 3, nullptr, "M_ExportFormat_0", K::None},
     {R::Table, Code(SourceType::DBase3), 3, nullptr, "M_ImportFormat_0", "dBASE III", K::ImportDbase3}},
    {"dbase4",
     "dBASE IV",
     ".DBF",
     {W::Dbf, Code(DbfVariant::DBase4), kDatabase, 4, nullptr, "M_ExportFormat_1", K::None},
     {R::Table, Code(SourceType::DBase4), 4, nullptr, "M_ImportFormat_1", "dBASE IV", K::ImportDbase4}},
    {"dbase5",
     "dBASE 5.0",
     ".DBF",
     {W::Dbf, Code(DbfVariant::DBase5), kDatabase, 5, nullptr, "M_ExportFormat_2", K::None},
     {R::Table, Code(SourceType::DBase5), 5, nullptr, "M_ImportFormat_2", "dBASE 5.0", K::ImportDbase5}},
    {"foxpro20",
     "FoxPro 2.0",
     ".DBF",
     {W::Dbf, Code(DbfVariant::FoxPro20), kDatabase, 6, nullptr, "M_ExportFormat_3", K::None},
     {R::Table, Code(SourceType::FoxPro20), 6, nullptr, "M_ImportFormat_3", "MS-FoxPro 2.0", K::ImportFox20}},
    {"foxpro25",
     "FoxPro 2.5",
     ".DBF",
     {W::Dbf, Code(DbfVariant::FoxPro25), kDatabase, 7, nullptr, "M_ExportFormat_4", K::None},
     {R::Table, Code(SourceType::FoxPro25), 7, nullptr, "M_ImportFormat_4", "MS-FoxPro 2.5", K::ImportFox25}},
    {"foxpro26",
     "FoxPro 2.6",
     ".DBF",
     {W::Dbf, Code(DbfVariant::FoxPro26), kDatabase, 8, nullptr, "M_ExportFormat_5", K::None},
     {R::Table, Code(SourceType::FoxPro26), 8, nullptr, "M_ImportFormat_5", "MS-FoxPro 2.6", K::ImportFox26}},
    {"foxpro30",
     "FoxPro 3.0",
     ".DBF",
     {W::Dbf, Code(DbfVariant::FoxPro30), kDatabase, 9, nullptr, "M_ExportFormat_6", K::None},
     {R::Table, Code(SourceType::FoxPro30), 9, nullptr, "M_ImportFormat_6", "MS-FoxPro 3.0", K::ImportFox30}},
    {"paradox3",
     "Paradox 3.X",
     ".DB",
     {W::Paradox, Code(ParadoxVersion::V3), kDatabase, 10, nullptr, "M_ExportFormat_7", K::None},
     {R::Table, Code(SourceType::Paradox3), 10, nullptr, "M_ImportFormat_7", "Paradox 3.X", K::ImportParadox3}},
    {"paradox4",
     "Paradox 4.X",
     ".DB",
     {W::Paradox, Code(ParadoxVersion::V4), kDatabase, 11, nullptr, "M_ExportFormat_8", K::None},
     {R::Table, Code(SourceType::Paradox4), 11, nullptr, "M_ImportFormat_8", "Paradox 4.X", K::ImportParadox4}},
    {"paradox5",
     "Paradox 5.X",
     ".DB",
     {W::Paradox, Code(ParadoxVersion::V5), kDatabase, 12, nullptr, "M_ExportFormat_9", K::None},
     {R::Table, Code(SourceType::Paradox5), 12, nullptr, "M_ImportFormat_9", "Paradox 5.X", K::ImportParadox5}},
    // Read only: any Access file (its table chosen), and vCard files of
    // either version.
    {"access",
     "MS-Access",
     ".MDB",
     {},
     {R::Table, Code(SourceType::Access), 2, "MS-&Access", "M_ImportAccess", "MS-Access", K::ImportAccess}},
    {"vcard",
     "vCard",
     ".VCF",
     {},
     {R::VCard, 0, 14, "v&Card (Adressbücher, Telefone)", "M_ImportVCard", "vCard", K::None}},
};

// Scans in table order and returns the first row that matches, so the order of rows decides
// wherever a condition fits several.
template <class Match> const ExchangeFormat* Find(Match match)
{
    const auto it = std::find_if(std::begin(kFormats), std::end(kFormats), match);
    return it == std::end(kFormats) ? nullptr : &*it;
}

} // namespace

// The fallback serves the dBASE, FoxPro and Paradox rows. Captions go through UTF-8 because some
// hold umlauts, such as "Adressbücher".
QString ExchangeFormat::exportCaption() const
{
    return QString::fromUtf8(exporting.caption ? exporting.caption : typeName);
}

// The suffix belongs to the fallback alone; a caption given in the row is used whole. The FoxPro
// 2.0 row yields "FoxPro 2.0 -Format", built from its type name and not from the "MS-FoxPro 2.0"
// on its import side.
QString ExchangeFormat::importCaption() const
{
    if (importing.caption)
        return QString::fromUtf8(importing.caption);
    return QString::fromUtf8(typeName) + QStringLiteral(" -Format");
}

std::span<const ExchangeFormat> ExchangeFormats()
{
    return kFormats;
}

// The comparison is exact, letter case included. Testing writes() as well keeps a read-only row
// such as "access" from being offered as an export.
const ExchangeFormat* ExportFormatNamed(const QString& batchName)
{
    return Find([&](const ExchangeFormat& f) { return f.writes() && batchName == QLatin1String(f.batchName); });
}

// The counterpart for reading: "csv" can only be written and gives null here, while "csv-utf8" is
// found in both directions.
const ExchangeFormat* ImportFormatNamed(const QString& batchName)
{
    return Find([&](const ExchangeFormat& f) { return f.reads() && batchName == QLatin1String(f.batchName); });
}

// Import items 1 to 15 each occur in one row, so at most one row matches, wherever it stands in
// the table.
const ExchangeFormat* ImportFormatOfItem(int item)
{
    return Find([item](const ExchangeFormat& f) { return f.reads() && f.importing.item == item; });
}

const ExchangeFormat* ImportFormatOfCommand(int command)
{
    // The ASCII and vCard import sides both carry None as their command. Without this exit, None
    // would match the ASCII row, the first of the two; they can be found by name or item only.
    if (command == int(Kontrollwert::None))
        return nullptr;
    return Find([command](const ExchangeFormat& f) { return f.reads() && int(f.importing.command) == command; });
}

Outcome WriteDatabaseFormat(Database& db, const ExchangeFormat& format)
{
    const ExportSide& side = format.exporting;
    // The writer has to be looked at first, since it tells which enum side.code came from.
    switch (side.writer) {
    case FormatWriter::Access:
        return ExportAccess(db, AccessVersion(side.code));
    case FormatWriter::Dbf:
        // This overload picks its own target, the database's base path plus ".DBF"; the Paradox
        // call below is handed its target.
        return ExportDbf(db, DbfVariant(side.code));
    case FormatWriter::Paradox:
        return ExportParadox(db, ParadoxVersion(side.code), ParadoxExportTarget(db));
    case FormatWriter::None:
    case FormatWriter::Text:
    case FormatWriter::Ascii:
        break;
    }
    // Reached by rows of the text and ASCII writers and by read-only rows; nothing has been
    // written then.
    return Outcome::Ended(OutcomeKind::Failed);
}

QString TableTypeName(FormatWriter writer, int code)
{
    // Access and text rows have type names too, but this lookup answers for DBF and Paradox only.
    // DbfTypeName relies on it: code 7 with the Dbf writer gives "FoxPro 2.5".
    if (writer != FormatWriter::Dbf && writer != FormatWriter::Paradox)
        return QString();
    const ExchangeFormat* f = Find(
        [&](const ExchangeFormat& f) { return f.exporting.writer == writer && f.exporting.code == code; });
    return f ? QString::fromUtf8(f->typeName) : QString();
}

QString SourceTableTypeName(int sourceType)
{
    const ExchangeFormat* f = Find([sourceType](const ExchangeFormat& f) {
        // The reader test matters because the merge data, ASCII, UTF-8 CSV and vCard rows all
        // carry code 0; by code alone, 0 would return "Serienbrief-Steuer" from the first row.
        return f.importing.reader == FormatReader::Table && f.importing.code == sourceType;
    });
    return f ? QString::fromUtf8(f->typeName) : QString();
}

// No sorting is needed: the table already lists export items 1 to 11, then database items 1 to 12.
std::vector<const ExchangeFormat*> WrittenFormats()
{
    std::vector<const ExchangeFormat*> written;
    for (const ExchangeFormat& f : kFormats)
        if (f.writes())
            written.push_back(&f);
    return written;
}

std::vector<const ExchangeFormat*> ReadFormats()
{
    std::vector<const ExchangeFormat*> read;
    for (const ExchangeFormat& f : kFormats)
        if (f.reads())
            read.push_back(&f);
    // In table order the import items come as 1, 13, 15, 3 to 12, 2, 14, so they are sorted into
    // menu order. Only the pointers move; the table stays as it is.
    std::sort(read.begin(), read.end(),
              [](const ExchangeFormat* a, const ExchangeFormat* b) { return a->importing.item < b->importing.item; });
    return read;
}
