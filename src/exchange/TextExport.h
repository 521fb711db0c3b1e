#pragma once
// The text exports of the "&Export" menu: merge data for word processors,
// delimited text, CSV and DIF. Each export writes exactly one file next to the
// open database (its folder and base name with the format's extension), reads
// the addresses one by one and writes every line as soon as it is complete.
//
// Widget-free: each export gives its outcome (the success message with the
// file written, or why nothing was written) for the caller to show, asks its
// one question (replace the MS-Word file?) through an AskFn, and reaches the
// selection pane through ExportProgress. The caller shows the
// hourglass around the call and empties its command label afterwards.

#include "ExportChoice.h"
#include "Outcome.h"

#include <QString>

#include <optional>

class Database;

// The seven formats of the export selection pane, numbered like the main
// window's commands that run them.
enum class TextExportFormat : int {
    MsWord = 2, // "Serienbrief-Format &MS-Word"       .DAT
    WordPerfect = 3, // "Serienbrief-Format &WordPerfect"   .DAT
    AmiPro = 4, // "Serienbrief-Format Ami &Pro"       .SAM
    DocumentTable = 5, // "Dokument-&Tabellen-Format"         .DOC (ANSI) / .TXT (ASCII)
    FreeDelimiter = 6, // "&Frei definierte Trennzeichen"     .DAT
    Csv = 8, // "&CSV-Format"                       .CSV
    Dif = 9, // "&DIF-Format"                       .DIF
    // Today's address books and spreadsheets, beside the menu's old items.
    VCard40 = 40, // "vCard &4.0 (Adressbücher)"          .VCF
    VCard30 = 41, // "vCard &3.0 (ältere Telefone)"       .VCF
    Utf8Csv = 42, // "CSV-Format &UTF-8 (Tabellen)"       -UTF8.CSV
};

// Format codes of the delimited export.
namespace DelimitedCode {
constexpr int WordPerfect = 1;
constexpr int DocumentTable = 2;
constexpr int AmiPro = 3;
constexpr int FreeDelimiter = 4;
constexpr int Dif = 5;
constexpr int Csv = 6;
} // namespace DelimitedCode

// The format a main window command number (2..9, 40..42) runs; nullopt for others.
std::optional<TextExportFormat> TextExportFormatOfCommand(int command);
// The delimited export's code of a format (1..6); 0 for the MS-Word merge export.
int DelimitedCodeOf(TextExportFormat format);
// The format of a delimited code; nullopt outside 1..6.
std::optional<TextExportFormat> FormatOfDelimitedCode(int code);
// The extension of a format's file with its period, in upper case. Only the
// document table depends on the character set.
QString TextExportExtension(TextExportFormat format, bool ascii);
// Ami Pro, vCard and UTF-8 CSV have one character set each; every other
// format offers the ASCII choice.
bool OffersAsciiChoice(TextExportFormat format);
// The full path a format writes: db.basePath + extension.
QString TextExportTarget(const Database& db, TextExportFormat format, bool ascii);

// The MS-Word merge data (".DAT", ";"-separated, optional cumulative
// "Anschrift" field). Asks before an existing file is overwritten. Each
// export writes to target, TextExportTarget when it is empty.
Outcome ExportMsWord(Database& db, const ExportChoice& choice, ExportProgress& progress, const AskFn& ask,
                     const QString& target = QString());
// The delimited export for the codes 1..6 (any other code does nothing,
// Declined). Overwrites an existing file without asking.
Outcome ExportDelimited(Database& db, int code, const ExportChoice& choice, ExportProgress& progress,
                        const QString& target = QString());
// vCard (4.0 or 3.0: one card per address of the range, UTF-8) or UTF-8 CSV
// (a header row of the segment captions, one row per address); the file is
// replaced without a question, as the delimited exports replace theirs.
Outcome ExportAddressBook(Database& db, TextExportFormat format, const ExportChoice& choice, ExportProgress& progress,
                          const QString& target = QString());
// Runs the export operation of a format; ask answers the MS-Word export's
// question.
Outcome RunTextExport(Database& db, TextExportFormat format, const ExportChoice& choice, ExportProgress& progress,
                      const AskFn& ask, const QString& target = QString());
