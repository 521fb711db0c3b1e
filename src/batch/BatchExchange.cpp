// The batch's export and import runs.

#include "BatchRun.h"

#include "AccessExport.h"
#include "Database.h"
#include "FileReplacement.h"
#include "DbfFile.h"
#include "ExchangeFormats.h"
#include "FileHelpers.h"
#include "ImportRun.h"
#include "Lifecycle.h"
#include "ParadoxFile.h"
#include "PasswordPrompt.h"
#include "Reorganisation.h"
#include "SourceTables.h"
#include "StagedFile.h"
#include "TableExport.h"
#include "TextExport.h"
#include "Utf8Csv.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <map>
#include <optional>

namespace Batch {

namespace {

// --- exports ---------------------------------------------------------------

// The segment boxes of the export by their names on the command line.
const std::map<QString, ExportBox>& SegmentBoxes()
{
    static const std::map<QString, ExportBox> boxes{
        {QStringLiteral("titel"), ExportBox::Titel},       {QStringLiteral("vorname"), ExportBox::Vorname},
        {QStringLiteral("nachname"), ExportBox::Nachname}, {QStringLiteral("firma"), ExportBox::Firma},
        {QStringLiteral("strasse"), ExportBox::Strasse},   {QStringLiteral("straße"), ExportBox::Strasse},
        {QStringLiteral("postfach"), ExportBox::Postfach}, {QStringLiteral("plz"), ExportBox::Plz},
        {QStringLiteral("ort"), ExportBox::Ort},           {QStringLiteral("land"), ExportBox::Land},
        {QStringLiteral("telefon"), ExportBox::Telefon},   {QStringLiteral("telefax"), ExportBox::Telefax},
        {QStringLiteral("notiz"), ExportBox::Notiz},       {QStringLiteral("anrede"), ExportBox::Anrede},
    };
    return boxes;
}

class ConsoleProgress final : public ExportProgress {
public:
    explicit ConsoleProgress(Console& console) : console_(console) { }
    void setTitle(const QString& title) override { title_ = title; }
    void setPercent(int percent) override { console_.progress(title_ + QStringLiteral(" %1 %").arg(percent)); }

private:
    Console& console_;
    QString title_;
};

// --- imports ---------------------------------------------------------------

// The target panel (screen position 1..15) of a segment named on the
// command line, by the rule the UTF-8 CSV header follows.
std::optional<int> PanelOf(const QString& name)
{
    const std::optional<int> seg = SegmentOfCsvHeader(name);
    return seg ? std::optional<int>(*seg + 1) : std::nullopt;
}

// A protected source: the command line asks for no password, so the
// source's own message says why nothing was imported.
Outcome PasswordRefused(SourceType type)
{
    const DbError protectedSource{DbErr::PasswordNeeded, PasswordProtectedText(), 0, true};
    return Outcome::Failed(SourceFailureText(type, protectedSource, EngineLibraryFile(), ProgramIniFileName()))
        .withError(protectedSource.number, protectedSource.text);
}

} // namespace

Outcome RunExport(const Options& o, Console& console)
{
    const ExchangeFormat* format = ExportFormatNamed(o.what);
    if (!format)
        return Usage(QStringLiteral("Unbekanntes Export-Format: %1").arg(o.what));
    if (o.positional.size() != 1)
        return Usage(kOneDatabaseText);
    const ExportSide f = format->exporting;
    const bool text = f.writer == FormatWriter::Text;
    if (!text && (!o.value(QStringLiteral("--from")).isEmpty() || !o.value(QStringLiteral("--segments")).isEmpty() ||
                  o.flag(QStringLiteral("--ascii")) || o.flag(QStringLiteral("--cumulative"))))
        return Usage(QStringLiteral("Das Format %1 schreibt immer die ganze Datenbank.").arg(o.what));
    if (f.writer == FormatWriter::Ascii && !o.value(QStringLiteral("--output")).isEmpty())
        return Usage(QStringLiteral("Das eigene ASCII-Format entsteht immer neben der Datenbank."));
    if (text && o.flag(QStringLiteral("--ascii")) && !OffersAsciiChoice(TextExportFormat(f.code)))
        return Usage(QStringLiteral("Das Format %1 kennt keinen ASCII-Zeichensatz.").arg(o.what));

    ExportChoice choice;
    choice.boxes.fill(true);
    if (const QString segments = o.value(QStringLiteral("--segments")); !segments.isEmpty()) {
        choice.boxes.fill(false);
        for (const QString& name : segments.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto box = SegmentBoxes().find(name.trimmed().toLower());
            if (box == SegmentBoxes().end())
                return Usage(QStringLiteral("Unbekanntes Segment: %1").arg(name));
            choice.boxes[size_t(box->second)] = true;
        }
    }
    choice.ascii = o.flag(QStringLiteral("--ascii"));
    choice.cumulative = o.flag(QStringLiteral("--cumulative"));
    choice.delimiter = o.value(QStringLiteral("--delimiter"));

    BatchDatabase batch(console);
    if (Outcome opened = batch.open(o.positional.first()); !opened)
        return opened;
    Database& db = batch.db;
    const auto finish = [&](Outcome outcome) { return batch.end(std::move(outcome)); };
    const std::optional<int> from = Number(o, QStringLiteral("--from"), 1);
    const std::optional<int> to = Number(o, QStringLiteral("--to"), db.liveCount);
    if (!from || !to)
        return finish(Usage(QStringLiteral("--from und --to brauchen ganze Zahlen.")));
    choice.from = std::max(1, *from);
    choice.to = std::min(*to, db.liveCount);

    // The own ASCII format is written whole beside the database, as the
    // window writes it. Every other export writes straight to its target,
    // where the window puts its file or at --output: beside it under a name
    // of its own, renamed over it when complete (StagedFile), so that the
    // earlier file stays whole on any failure.
    QString target;
    switch (f.writer) {
    case FormatWriter::Text:
        target = TextExportTarget(db, TextExportFormat(f.code), choice.ascii);
        break;
    case FormatWriter::Access:
        target = AccessExportTarget(db);
        break;
    case FormatWriter::Dbf:
        target = DbfExportTarget(db);
        break;
    case FormatWriter::Paradox:
        target = ParadoxExportTarget(db);
        break;
    case FormatWriter::Ascii:
    case FormatWriter::None:
        break;
    }
    if (const QString output = o.value(QStringLiteral("--output")); !output.isEmpty())
        target = QFileInfo(output).absoluteFilePath();
    if (!target.isEmpty()) {
        if (const int err = TestFolderWritable(target); err != ErrNo::None)
            return finish(Outcome::Ended(OutcomeKind::Protected, MediumProtectedText(target)).withError(err));
        // What runs that were killed left beside the target goes first.
        RemoveStagedLeftoversOf(target);
    }
    ConsoleProgress progress(console);
    Outcome outcome;
    switch (f.writer) {
    case FormatWriter::Text:
        outcome = RunTextExport(db, TextExportFormat(f.code), choice, progress, AnswerYes(), target);
        break;
    case FormatWriter::Access:
        outcome = ExportAccess(db, AccessVersion(f.code), target);
        break;
    case FormatWriter::Dbf:
        outcome = ExportDbf(db, DbfVariant(f.code), target);
        break;
    case FormatWriter::Paradox:
        outcome = ExportParadox(db, ParadoxVersion(f.code), target);
        break;
    case FormatWriter::Ascii:
        outcome = SaveAsciiCopy(db, batch.view, AnswerYes());
        break;
    case FormatWriter::None:
        break;
    }
    // The batch reports its own result: the written file.
    Outcome result = WithoutInformation(outcome);
    if (result && !outcome.file.isEmpty())
        result.say(QStringLiteral("Geschrieben: ") + outcome.file, MsgIcon::Information);
    return finish(result);
}

Outcome RunImport(const Options& o, Console& console)
{
    if (o.positional.size() != 1)
        return Usage(QStringLiteral("Es muss genau eine Quelldatei angegeben werden."));
    const QFileInfo source(o.positional.first());
    const QString folder = source.absolutePath() + QLatin1Char('/');
    const ExchangeFormat* kind = ImportFormatNamed(o.what);
    if (!kind)
        return Usage(QStringLiteral("Unbekannte Import-Art: %1").arg(o.what));
    const FormatReader reader = kind->importing.reader;
    const bool ascii = reader == FormatReader::Ascii;
    const bool vcard = reader == FormatReader::VCard;
    const bool utf8Csv = reader == FormatReader::Utf8Csv;
    if (!source.isFile())
        return Outcome::Ended(OutcomeKind::Missing,
                              QStringLiteral("Die Datei %1 ist nicht vorhanden!").arg(source.filePath()));

    SilentPrompter prompter;
    Database db(prompter);
    HeadlessView view(db);
    if (ascii) {
        if (!o.all(QStringLiteral("--map")).isEmpty())
            return Usage(QStringLiteral("Das eigene ASCII-Format wird ohne Zuordnung importiert."));
        db.freeSpace = double(QStorageInfo(folder).bytesAvailable());
        // An existing database of the name is replaced.
        Outcome imported = ImportAsciiDatabase(db, view, folder, source.fileName(), AnswerYes());
        if (!imported) {
            // A folder that may not be written says so by the exit status.
            if (imported.kind == OutcomeKind::Failed && TestFolderWritable(folder) != ErrNo::None)
                imported.kind = OutcomeKind::Protected;
            return imported;
        }
        imported.say(QStringLiteral("Importiert: ") + db.dataFilePath(), MsgIcon::Information);
        imported.messages += CloseBatchDatabase(db).messages;
        return imported;
    }

    if ((vcard || utf8Csv) && !o.all(QStringLiteral("--map")).isEmpty())
        return Usage(QStringLiteral("vCard und UTF-8-CSV werden ohne Zuordnung importiert."));

    ImportParams params;
    params.db = &db;
    params.ask = AnswerYes(); // an existing database of the name is replaced
    params.caption = kCaption;
    params.ascii = o.flag(QStringLiteral("--ascii"));
    // Off a terminal no progress is shown: no line is made for each address.
    if (console.showsProgress())
        params.progress = [&console](const QString& text) { console.progress(text); };
    // After a run: the new database opened and closed as the window does.
    const auto finish = [&](const ImportResult& result) {
        console.endProgress();
        if (!result)
            return result.outcome;
        Outcome opened = OpenImportedDatabase(db, view, *result.base);
        if (!opened)
            return opened.after(result.outcome);
        // A source cut short gave only what it holds whole: its warning is
        // on standard error, and the status says the source was not all.
        Outcome imported = result.outcome;
        imported.messages += opened.messages;
        imported.messages += CloseBatchDatabase(db).messages;
        imported.say(QStringLiteral("Importiert: ") + *result.base + QStringLiteral(".WDB"), MsgIcon::Information);
        return imported;
    };
    if (vcard || utf8Csv) {
        params.mergeDataPath = source.absoluteFilePath();
        return finish(RunAddressBookImport(params, vcard ? AddressBookFormat::VCard : AddressBookFormat::Utf8Csv));
    }
    QStringList fields;
    if (reader == FormatReader::MergeData) {
        params.mergeDataPath = source.absoluteFilePath();
        fields = MergeDataFieldNames(params.mergeDataPath);
    } else {
        const SourceType type = SourceType(kind->importing.code);
        SourceLocation location{type, folder, source.fileName()};
        if (type == SourceType::Access) {
            QString table = o.value(QStringLiteral("--table"));
            if (table.isEmpty()) {
                QStringList tables;
                // No one is asked for a password: a protected file is refused.
                const Outcome listed = ListAccessTables(source.absoluteFilePath(), {}, params.passwordPart, kCaption,
                                                        tables);
                if (listed.kind == OutcomeKind::Declined)
                    return PasswordRefused(type);
                if (!listed)
                    return listed;
                if (tables.size() != 1)
                    return Usage(tables.isEmpty() ? QStringLiteral("Die Datenbank enthält keine lesbare Tabelle.")
                                                  : QStringLiteral("Bitte mit --table eine Tabelle wählen: ") +
                                                        tables.join(QStringLiteral(", ")));
                table = tables.first();
            }
            location = {type, source.absoluteFilePath(), table};
        }
        params.table = location;
        const Outcome listed = ListSourceFields(location, params.passwordPart, {}, kCaption, fields);
        if (listed.kind == OutcomeKind::Declined)
            return PasswordRefused(type);
        if (!listed)
            return listed;
    }

    // SEGMENT=FIELD: the field by its name (exactly, then in any letter
    // case) or as "#k" by its place.
    const QStringList maps = o.all(QStringLiteral("--map"));
    if (maps.isEmpty())
        return Usage(QStringLiteral("Es fehlt die Zuordnung --map SEGMENT=FELD."));
    for (const QString& pair : maps) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const std::optional<int> panel = eq > 0 ? PanelOf(pair.left(eq)) : std::nullopt;
        const QString field = eq > 0 ? pair.mid(eq + 1) : QString();
        qsizetype k = fields.indexOf(field);
        if (k < 0)
            for (qsizetype i = 0; i < fields.size() && k < 0; ++i)
                if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
                    k = i;
        if (k < 0 && field.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const int n = field.mid(1).toInt(&ok);
            k = ok && n >= 1 && n <= fields.size() ? n - 1 : -1;
        }
        if (!panel || k < 0)
            return Usage(QStringLiteral("Ungültige Zuordnung: %1 (Felder der Quelle: %2)")
                             .arg(pair, fields.join(QStringLiteral(", "))));
        params.targets[size_t(*panel)] = int(k) + 1;
    }

    return finish(reader == FormatReader::Table ? RunTableImport(params) : RunMergeDataImport(params));
}

} // namespace Batch
