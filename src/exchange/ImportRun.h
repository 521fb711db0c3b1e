#pragma once
// The import with field mapping, without its pane: the target rule, the
// company span, the merge-data run and the database run. Each run turns a
// source into a new data file (.WDB) with its correction log (.KOR) beside
// the source; the caller then switches to it with OpenImportedDatabase.
//
// A run converts the records in one pass and writes them at once, but both
// files are written beside their targets and take their names only when the
// whole run has succeeded: a failed run leaves no half-written data file or
// log, and a file of the target's name stays whole until then. The open
// database is never changed by a run.
//
// Widget-free: each run gives its outcome and the new database (ImportResult)
// for the caller to show, asks its one question (replace an existing
// target?) through an AskFn, and reports its progress text through a
// callback.

#include "AddressRecord.h"
#include "Outcome.h"
#include "SourceTables.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class Database;
class Prompter;
struct VCardSegments;

// The first entry of the source list; choosing it removes an assignment.
inline const QString kClearAssignmentEntry = QStringLiteral("* Eintrag löschen");

// Number of target panels (screen positions 1..15: Titel, Vorname, Nachname,
// Anrede, Firma 1, Firma 2, Firma 3, Straße, Postfach, Plz, Ort, Land,
// Telefon, Telefax, Notiz).
constexpr int kImportPanels = 15;
// A source line holds at most this many fields more than its header line.
constexpr int kExtraMergeFields = 11;
// Data lines or records read at most.
constexpr int kMaxImportRecords = 20000;

// Folder and base name of the new database for a source path: the path
// without its extension, the text from the last "." among its last four
// characters. A path without such a period keeps its whole name.
QString ImportBasePath(const QString& sourcePath);
// ImportBasePath + ".WDB" and + ".KOR".
QString ImportTargetPath(const QString& sourcePath);
QString ImportLogPath(const QString& sourcePath);

// The field names of merge data: the first line split at every ";", each
// piece unchanged (quotes and blanks kept, an empty piece included), read as
// Windows-1252. Empty when the file cannot be read.
QStringList MergeDataFieldNames(const QString& path);
// The same for merge data in UTF-8: a byte order mark before the first
// name is not part of it.
QStringList MergeDataFieldNames(const QString& path, bool utf8);
// True when merge data is UTF-8: it starts with the byte order mark, or its
// first 64 KiB are valid UTF-8 with at least one character beyond ASCII.
// Anything else is read as ANSI (or ASCII, as chosen).
bool MergeDataIsUtf8(const QString& path);

// The first rows of a source as the pane previews them, one text per field
// (a missing value empty): merge data after its header line, in the
// character set chosen; a table through its reader; UTF-8 CSV after its
// header row. Empty when the source cannot be read.
QList<QStringList> MergeDataPreview(const QString& path, bool ascii, bool utf8, int rows);
QList<QStringList> TablePreview(const SourceLocation& source, const QString& passwordPart, int rows,
                                DbEngine& engine = DefaultDbEngine());
QList<QStringList> Utf8CsvPreview(const QString& path, int rows);
// The header row of a UTF-8 CSV file; empty when it cannot be read.
QStringList Utf8CsvFieldNames(const QString& path);
// True when every non-empty name of a UTF-8 CSV header is a segment
// caption: the file then converts without the pane.
bool Utf8CsvNamesAreCaptions(const QStringList& names);

// The mapping proposed by the field names (ProposedSegmentOf): for each
// screen position 1..15 the source entry (1, 2, …) whose name fits it, the
// first such field; 0 where none fits. A field is proposed once.
std::array<int, kImportPanels + 1> ProposedTargets(const QStringList& fieldNames);
// The source list of the pane: kClearAssignmentEntry, then the field names.
QStringList ImportSourceEntries(const QStringList& fieldNames);

// Which company column fills more than one company segment. Panels are
// screen positions (5..7 are Firma 1..3).
struct CompanySpan {
    int column = 0; // source column, 0 = none
    int width = kSegmentWidth;
    // The panels whose segments the span fills in their place.
    std::array<bool, kImportPanels + 1> skipped{};
};
// The span for the columns assigned to Firma 1, 2 and 3 (0 = none):
//   only c1                          c1, 90 wide, Firma 2 and 3 skipped
//   c1 and c3, not c2                c1, 60 wide, Firma 2 skipped
//   c2, not c3 (with or without c1)  c2, 60 wide, Firma 3 skipped
//   any other                        none
CompanySpan CompanySpanOf(int c1, int c2, int c3);

struct ImportParams {
    // Merge data: the file's full path (type and password are not used).
    // Database tables: where the table is, and the password part of the
    // connect text ("PWD=…;" or empty) found when its fields were listed.
    QString mergeDataPath;
    SourceLocation table;
    QString passwordPart;
    // The source entry (1, 2, …; 0 = none) assigned to the panel at each
    // screen position 1..15; element 0 is not used.
    std::array<int, kImportPanels + 1> targets{};
    // "ASCII" chosen: every record goes through OemToAnsi.
    bool ascii = false;
    // "UTF-8" chosen (merge data): every line is read as UTF-8 (a byte
    // order mark at the start left out) and stored in Windows-1252; a
    // line with a character Windows-1252 lacks is logged. ascii is not used.
    bool utf8 = false;
    // The open database (checked against the target, never changed).
    Database* db = nullptr;
    // Answers the question before an existing target is replaced (the
    // window's AskThrough, the batch's rule); without one, an existing
    // target is kept.
    AskFn ask;
    // The main window's caption, the title of the database run's refusal.
    QString caption;
    // Called before each line or record with "Importieren des Datensatzes"
    // and the number after one blank.
    std::function<void(const QString&)> progress;
    // The table engine of the database run.
    DbEngine* engine = nullptr;
};

// True when at least one panel has an entry assigned ("Start" does nothing otherwise).
bool HasAssignment(const ImportParams& params);

// How a run ended: its outcome (the refusal or failure, the incomplete
// table's note) and, when it wrote one, the new database's base path
// (folder and base name) for OpenImportedDatabase.
struct ImportResult {
    Outcome outcome;
    std::optional<QString> base;
    explicit operator bool() const { return base.has_value(); }
};
// Shows a run's outcome; the base path of the new database, nullopt when none.
std::optional<QString> ShowImport(Prompter& prompter, const ImportResult& result);

// The merge-data run.
ImportResult RunMergeDataImport(const ImportParams& params);
// The database run over params.table, the same way. A table file cut short
// (SourceTable::cut) gives the records it holds whole: the log ends with
// IncompleteTableNote, and the outcome is Incomplete with IncompleteTableText
// (exclamation, the caption as title) beside the new database.
ImportResult RunTableImport(const ImportParams& params);
// " Die Tabelle ist unvollständig: 4 Datensätze angekündigt, 1 vollständig
// vorhanden." (without its leading blank), the last line of the log.
QString IncompleteTableNote(const SourceTable::Cut& cut);
// "Die Tabelle ist unvollständig!" / "Angekündigt sind 4 Datensätze,
// vollständig vorhanden 1." / "Nur die vollständigen wurden importiert,
// vermerkt in" / the log's path.
QString IncompleteTableText(const SourceTable::Cut& cut, const QString& logPath);

// Today's address books: vCard (4.0, 3.0, 2.1; every card of the file) or
// UTF-8 CSV (the header row names the segments by their captions, or
// params.targets maps its columns as the pane does: entry k is column k;
// "," or ";" between fields).
enum class AddressBookFormat { VCard, Utf8Csv };
// Converts params.mergeDataPath into a new database beside it with its
// correction log, as the merge-data run does: the same checks and question,
// 20000 addresses at most, each segment cut to 30 characters (and logged,
// the record's text after its number), an address without any text not
// stored, written beside and put in place only when complete ("Fehler beim
// Konvertieren!" and why otherwise). Assignments and the ASCII choice are
// not used (but for a mapped UTF-8 CSV).
ImportResult RunAddressBookImport(const ImportParams& params, AddressBookFormat format);
// The record such a run stores for the segments of a card or row, written
// at record (450 bytes, each segment at its stored place): NUL as blank, the
// blanks at the end left out, in Windows-1252, cut or padded to 30. True
// when one was cut or lost a character (stored as "?"): the record is logged.
bool StoredRecord(const VCardSegments& segments, char* record);
