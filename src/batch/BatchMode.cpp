#include "BatchMode.h"

#include "AccessExport.h"
#include "AddressList.h"
#include "CupsJob.h"
#include "DateText.h"
#include "Database.h"
#include "DbfFile.h"
#include "ExchangeFormats.h"
#include "FileHelpers.h"
#include "FileReplacement.h"
#include "ImportRun.h"
#include "LabelRun.h"
#include "LetterRun.h"
#include "LetterTemplate.h"
#include "Lifecycle.h"
#include "ParadoxFile.h"
#include "PasswordPrompt.h"
#include "PdfFile.h"
#include "PromptedDialogs.h"
#include "Prompter.h"
#include "RecordPrint.h"
#include "ReportData.h"
#include "ReportTemplate.h"
#include "Reorganisation.h"
#include "Settings.h"
#include "SourceTables.h"
#include "StagedFile.h"
#include "TableExport.h"
#include "TemplateStore.h"
#include "TextExport.h"
#include "Utf8Csv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>

namespace {

const QString& kCaption = kProgramTitle;

// What the batch says: German lines on standard error (information on
// standard output), the line ends of the message boxes as line breaks.
class Console {
public:
    Console(FILE* out, FILE* err, bool progress) : out_(out), err_(err), progress_(progress) { }
    void info(const QString& text) { write(out_, text); }
    void error(const QString& text) { write(err_, text); }
    // A progress line rewritten in place, on a terminal only.
    void progress(const QString& text)
    {
        if (!progress_)
            return;
        std::fprintf(err_, "\r%s\x1b[K", text.toLocal8Bit().constData());
        std::fflush(err_);
        progressShown_ = true;
    }
    void endProgress()
    {
        if (progressShown_)
            std::fputs("\r\x1b[K", err_);
        progressShown_ = false;
    }

private:
    void write(FILE* to, QString text)
    {
        endProgress();
        text.replace(kCrLf, QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
        std::fflush(to);
    }
    FILE* out_;
    FILE* err_;
    bool progress_;
    bool progressShown_ = false;
};

// The message boxes of the core, answered as the command line asks: an
// existing file is replaced, a run is started; nothing is typed in.
class BatchPrompter final : public Prompter {
public:
    explicit BatchPrompter(Console& console) : console_(console) { }
    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString&) override
    {
        if (buttons == MsgButtons::Ok) {
            if (icon == MsgIcon::Critical || icon == MsgIcon::Exclamation) {
                failed_ = true;
                lastFailure_ = text;
                console_.error(text);
            } else if (!quiet_) {
                console_.info(text);
            }
            return MsgAnswer::Ok;
        }
        return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    QString fileDialog(const FileDialogRequest&) override { return {}; }
    QString chooseFolder(const QString&) override { return {}; }

    // Information of the core left out (the batch reports its own result).
    void setQuiet(bool quiet) { quiet_ = quiet; }
    bool failed() const { return failed_; }
    const QString& lastFailure() const { return lastFailure_; }
    void clear()
    {
        failed_ = false;
        lastFailure_.clear();
    }

private:
    Console& console_;
    bool failed_ = false;
    bool quiet_ = false;
    QString lastFailure_;
};

// --- the command line ------------------------------------------------------

struct Options {
    QString mode; // "export", "import", "print"
    QString what; // the format, kind of import or print
    QStringList positional;
    std::map<QString, QStringList> values;
    QStringList flags;

    bool flag(const QString& name) const { return flags.contains(name); }
    QString value(const QString& name) const
    {
        const auto it = values.find(name);
        return it == values.end() || it->second.isEmpty() ? QString() : it->second.last();
    }
    QStringList all(const QString& name) const
    {
        const auto it = values.find(name);
        return it == values.end() ? QStringList() : it->second;
    }
};

const QStringList kValueOptions{QStringLiteral("--from"),      QStringLiteral("--to"),     QStringLiteral("--segments"),
                                QStringLiteral("--delimiter"), QStringLiteral("--output"), QStringLiteral("--table"),
                                QStringLiteral("--map"),       QStringLiteral("--pdf"),    QStringLiteral("--printer"),
                                QStringLiteral("--position"),  QStringLiteral("--top"),    QStringLiteral("--left"),
                                QStringLiteral("--sheet"),     QStringLiteral("--paper"),  QStringLiteral("--start")};
const QStringList kFlagOptions{QStringLiteral("--ascii"), QStringLiteral("--cumulative")};
const QStringList kModes{QStringLiteral("--export"), QStringLiteral("--import"), QStringLiteral("--print")};

std::optional<Options> Parse(const QStringList& args, QString& error)
{
    Options o;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // After "--" every argument is a file, whatever it begins with.
        if (optionsEnd) {
            o.positional.append(a);
        } else if (a == QLatin1String("--")) {
            optionsEnd = true;
        } else if (kModes.contains(a)) {
            if (!o.mode.isEmpty() || i + 1 >= args.size()) {
                error = QStringLiteral("Die Option %1 braucht einen Wert und darf nur einmal stehen.").arg(a);
                return std::nullopt;
            }
            o.mode = a.mid(2);
            o.what = args[++i].toLower();
        } else if (kValueOptions.contains(a)) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("Die Option %1 braucht einen Wert.").arg(a);
                return std::nullopt;
            }
            o.values[a].append(args[++i]);
            // --map takes every following SEGMENT=FIELD.
            while (a == QLatin1String("--map") && i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")) &&
                   args[i + 1].contains(QLatin1Char('=')))
                o.values[a].append(args[++i]);
        } else if (kFlagOptions.contains(a)) {
            o.flags.append(a);
        } else if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("Unbekannte Option: %1").arg(a);
            return std::nullopt;
        } else {
            o.positional.append(a);
        }
    }
    if (o.mode.isEmpty()) {
        error = QStringLiteral("Es fehlt --export, --import oder --print.");
        return std::nullopt;
    }
    return o;
}

// A whole number option; def when it is not given, nullopt when malformed.
std::optional<int> Number(const Options& o, const QString& name, int def)
{
    const QString text = o.value(name);
    if (text.isEmpty())
        return def;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

int UsageError(Console& console, const QString& text)
{
    console.error(UsageText(text));
    return BatchExit::Usage;
}

// The exit status an outcome ends the batch with.
int ExitStatusOf(const Outcome& outcome)
{
    switch (outcome.kind) {
    case OutcomeKind::Done:
        return BatchExit::Ok;
    case OutcomeKind::Protected:
        return BatchExit::ReadOnlyTarget;
    case OutcomeKind::InUse:
        return BatchExit::Locked;
    case OutcomeKind::Declined:
    case OutcomeKind::Incomplete:
    case OutcomeKind::Failed:
        break;
    }
    return BatchExit::Failed;
}

// The boxes of an outcome as lines: failures and warnings on standard error,
// information on standard output unless left out (where the batch reports
// its own result).
void Report(Console& console, const Outcome& outcome, bool information)
{
    for (const OutcomeMessage& m : outcome.messages)
        if (m.icon == MsgIcon::Critical || m.icon == MsgIcon::Exclamation)
            console.error(m.text);
        else if (information)
            console.info(m.text);
}

// --- the database ----------------------------------------------------------

// Opens the database the way the window opens one; a missing file is not
// created. Gives the exit status (Ok when open).
int OpenBatchDatabase(Database& db, HeadlessView& view, BatchPrompter& prompter, Console& console, const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        console.error(QStringLiteral("Die Datenbank %1 ist nicht vorhanden!").arg(path));
        return BatchExit::Missing;
    }
    if (!path.endsWith(QLatin1String(".WDB"), Qt::CaseInsensitive))
        return UsageError(console, QStringLiteral("%1 ist keine Datenbank (.WDB).").arg(path));
    prompter.clear();
    if (!OpenDatabase(db, view, info.fileName(), info.absolutePath() + QLatin1Char('/')) || !db.dataFile.isOpen())
        return prompter.lastFailure().contains(QLatin1String("bereits bearbeitet")) ? BatchExit::Locked
                                                                                    : BatchExit::Failed;
    return BatchExit::Ok;
}

// The end of the window's close sequence: the data file read-only, the index written.
void CloseBatchDatabase(Database& db)
{
    if (!db.dataFile.isOpen())
        return;
    const QString path = db.dataFilePath();
    const bool marked = db.CloseDataFileReadOnly();
    db.WriteIndexFile();
    if (!marked)
        SetFileAttributes(path, kAttrReadOnly);
}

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

int RunExport(const Options& o, Console& console)
{
    const ExchangeFormat* format = ExportFormatNamed(o.what);
    if (!format)
        return UsageError(console, QStringLiteral("Unbekanntes Export-Format: %1").arg(o.what));
    if (o.positional.size() != 1)
        return UsageError(console, QStringLiteral("Es muss genau eine Datenbank (.WDB) angegeben werden."));
    const ExportSide f = format->exporting;
    const bool text = f.writer == FormatWriter::Text;
    if (!text && (!o.value(QStringLiteral("--from")).isEmpty() || !o.value(QStringLiteral("--segments")).isEmpty() ||
                  o.flag(QStringLiteral("--ascii")) || o.flag(QStringLiteral("--cumulative"))))
        return UsageError(console, QStringLiteral("Das Format %1 schreibt immer die ganze Datenbank.").arg(o.what));
    if (f.writer == FormatWriter::Ascii && !o.value(QStringLiteral("--output")).isEmpty())
        return UsageError(console, QStringLiteral("Das eigene ASCII-Format entsteht immer neben der Datenbank."));
    if (text && o.flag(QStringLiteral("--ascii")) && !OffersAsciiChoice(TextExportFormat(f.code)))
        return UsageError(console, QStringLiteral("Das Format %1 kennt keinen ASCII-Zeichensatz.").arg(o.what));

    ExportChoice choice;
    choice.boxes.fill(true);
    if (const QString segments = o.value(QStringLiteral("--segments")); !segments.isEmpty()) {
        choice.boxes.fill(false);
        for (const QString& name : segments.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto box = SegmentBoxes().find(name.trimmed().toLower());
            if (box == SegmentBoxes().end())
                return UsageError(console, QStringLiteral("Unbekanntes Segment: %1").arg(name));
            choice.boxes[size_t(box->second)] = true;
        }
    }
    choice.ascii = o.flag(QStringLiteral("--ascii"));
    choice.cumulative = o.flag(QStringLiteral("--cumulative"));
    choice.delimiter = o.value(QStringLiteral("--delimiter"));

    BatchPrompter prompter(console);
    Database db(prompter);
    HeadlessView view(db);
    if (const int status = OpenBatchDatabase(db, view, prompter, console, o.positional.first()))
        return status;
    const std::optional<int> from = Number(o, QStringLiteral("--from"), 1);
    const std::optional<int> to = Number(o, QStringLiteral("--to"), db.liveCount);
    if (!from || !to) {
        CloseBatchDatabase(db);
        return UsageError(console, QStringLiteral("--from und --to brauchen ganze Zahlen."));
    }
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
        if (TestFolderWritable(target) != ErrNo::None) {
            CloseBatchDatabase(db);
            console.error(MediumProtectedText(target));
            return BatchExit::ReadOnlyTarget;
        }
        // What runs that were killed left beside the target goes first.
        RemoveStagedLeftoversOf(target);
    }
    prompter.clear();
    prompter.setQuiet(true);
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
        // The ASCII save still shows its boxes itself: its failure is the
        // critical box the batch's prompter printed.
        SaveAsciiCopy(db, view);
        if (prompter.failed())
            outcome = Outcome::Ended(OutcomeKind::Failed);
        break;
    case FormatWriter::None:
        break;
    }
    console.endProgress();
    CloseBatchDatabase(db);
    Report(console, outcome, false);
    if (!outcome)
        return ExitStatusOf(outcome);
    if (!outcome.file.isEmpty())
        console.info(QStringLiteral("Geschrieben: ") + outcome.file);
    return BatchExit::Ok;
}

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
int PasswordRefused(Console& console, SourceType type)
{
    const DbError protectedSource{DbErr::PasswordNeeded, PasswordProtectedText(), 0, true};
    console.error(SourceFailureText(type, protectedSource, EngineLibraryFile(), ProgramIniFileName()));
    return BatchExit::Failed;
}

int RunImport(const Options& o, Console& console)
{
    if (o.positional.size() != 1)
        return UsageError(console, QStringLiteral("Es muss genau eine Quelldatei angegeben werden."));
    const QFileInfo source(o.positional.first());
    const QString folder = source.absolutePath() + QLatin1Char('/');
    const ExchangeFormat* kind = ImportFormatNamed(o.what);
    if (!kind)
        return UsageError(console, QStringLiteral("Unbekannte Import-Art: %1").arg(o.what));
    const FormatReader reader = kind->importing.reader;
    const bool ascii = reader == FormatReader::Ascii;
    const bool vcard = reader == FormatReader::VCard;
    const bool utf8Csv = reader == FormatReader::Utf8Csv;
    if (!source.isFile()) {
        console.error(QStringLiteral("Die Datei %1 ist nicht vorhanden!").arg(source.filePath()));
        return BatchExit::Missing;
    }

    BatchPrompter prompter(console);
    Database db(prompter);
    HeadlessView view(db);
    const bool writable = TestFolderWritable(folder) == ErrNo::None;
    if (ascii) {
        if (!o.all(QStringLiteral("--map")).isEmpty())
            return UsageError(console, QStringLiteral("Das eigene ASCII-Format wird ohne Zuordnung importiert."));
        db.freeSpace = double(QStorageInfo(folder).bytesAvailable());
        if (!ImportAsciiDatabase(db, view, folder, source.fileName()))
            return writable ? BatchExit::Failed : BatchExit::ReadOnlyTarget;
        console.info(QStringLiteral("Importiert: ") + db.dataFilePath());
        CloseBatchDatabase(db);
        return BatchExit::Ok;
    }

    if ((vcard || utf8Csv) && !o.all(QStringLiteral("--map")).isEmpty())
        return UsageError(console, QStringLiteral("vCard und UTF-8-CSV werden ohne Zuordnung importiert."));

    ImportParams params;
    params.db = &db;
    params.ask = AnswerYes(); // an existing database of the name is replaced
    params.caption = kCaption;
    params.ascii = o.flag(QStringLiteral("--ascii"));
    params.progress = [&console](const QString& text) { console.progress(text); };
    // After a run: the new database opened and closed as the window does.
    const auto finish = [&](const ImportResult& result) {
        console.endProgress();
        if (!result) {
            Report(console, result.outcome, true);
            return ExitStatusOf(result.outcome);
        }
        if (!OpenImportedDatabase(db, view, *result.base))
            return BatchExit::Failed;
        CloseBatchDatabase(db);
        // A source cut short gave only what it holds whole: its warning is
        // on standard error, and the status says the source was not all.
        Report(console, result.outcome, true);
        console.info(QStringLiteral("Importiert: ") + *result.base + QStringLiteral(".WDB"));
        return ExitStatusOf(result.outcome);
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
                const SourceFieldsResult listed = ListAccessTables(source.absoluteFilePath(), prompter,
                                                                   params.passwordPart, kCaption, tables);
                if (listed == SourceFieldsResult::PasswordDeclined)
                    return PasswordRefused(console, type);
                if (listed == SourceFieldsResult::Failed)
                    return BatchExit::Failed;
                if (tables.size() != 1)
                    return UsageError(console, tables.isEmpty()
                                                   ? QStringLiteral("Die Datenbank enthält keine lesbare Tabelle.")
                                                   : QStringLiteral("Bitte mit --table eine Tabelle wählen: ") +
                                                         tables.join(QStringLiteral(", ")));
                table = tables.first();
            }
            location = {type, source.absoluteFilePath(), table};
        }
        params.table = location;
        const SourceFieldsResult listed = ListSourceFields(location, params.passwordPart, prompter, kCaption, fields);
        if (listed == SourceFieldsResult::PasswordDeclined)
            return PasswordRefused(console, type);
        if (listed != SourceFieldsResult::Listed)
            return BatchExit::Failed;
    }

    // SEGMENT=FIELD: the field by its name (exactly, then in any letter
    // case) or as "#k" by its place.
    const QStringList maps = o.all(QStringLiteral("--map"));
    if (maps.isEmpty())
        return UsageError(console, QStringLiteral("Es fehlt die Zuordnung --map SEGMENT=FELD."));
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
            return UsageError(console, QStringLiteral("Ungültige Zuordnung: %1 (Felder der Quelle: %2)")
                                           .arg(pair, fields.join(QStringLiteral(", "))));
        params.targets[size_t(*panel)] = int(k) + 1;
    }

    return finish(reader == FormatReader::Table ? RunTableImport(params) : RunMergeDataImport(params));
}

// --- printing --------------------------------------------------------------

// The report engine's work folder of one run, "report-XXXXXX" in the private
// temp folder, held with a lock on the folder (flock on its descriptor) while
// the run lasts. Before one is made, what killed runs left is removed: the
// report folders that no run holds and that are older than a minute (a
// folder just made by another run may not hold its lock yet).
class ReportWorkFolder {
public:
    ReportWorkFolder()
    {
        RemoveAbandoned();
        dir_.emplace(TempFolder() + QStringLiteral("report-XXXXXX"));
        if (dir_->isValid()) {
            fd_ = ::open(QFile::encodeName(dir_->path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd_ >= 0)
                ::flock(fd_, LOCK_EX | LOCK_NB);
        }
    }
    ~ReportWorkFolder()
    {
        dir_.reset();
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReportWorkFolder(const ReportWorkFolder&) = delete;
    ReportWorkFolder& operator=(const ReportWorkFolder&) = delete;

    bool isValid() const { return dir_->isValid(); }
    QString errorString() const { return dir_->errorString(); }
    QString path() const { return dir_->path(); }

private:
    static void RemoveAbandoned()
    {
        const QDir temp(TempFolder());
        const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
        for (const QFileInfo& folder :
             temp.entryInfoList({QStringLiteral("report-??????")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (folder.isSymLink() || folder.lastModified().toUTC() > settled)
                continue;
            const int fd = ::open(QFile::encodeName(folder.filePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                QDir(folder.filePath()).removeRecursively();
            ::close(fd);
        }
    }

    std::optional<QTemporaryDir> dir_;
    int fd_ = -1;
};

// A margin list of the label layout in centimetres: values separated by
// ";" with a decimal comma or point ("1,4;5,5", "0,70", "11.00"), or by ","
// when the values use points ("1.4,5.5"). Several commas without a ";" or a
// point ("1,4,5,5") cannot be told apart and are refused.
std::optional<QStringList> Margins(const QString& text, int count)
{
    QStringList parts;
    if (text.contains(QLatin1Char(';')))
        parts = text.split(QLatin1Char(';'));
    else if (text.contains(QLatin1Char('.')))
        parts = text.split(QLatin1Char(','));
    else if (text.count(QLatin1Char(',')) <= 1)
        parts = {text}; // one value, its comma the decimal one
    else
        return std::nullopt;
    QStringList out;
    for (const QString& p : parts) {
        const QString t = p.trimmed();
        if (t.isEmpty()) {
            out << QString();
            continue;
        }
        bool ok = false;
        const double cm = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || cm < 0)
            return std::nullopt;
        out << MarginText(cm);
    }
    if (out.size() > count)
        return std::nullopt;
    while (out.size() < count)
        out << QString();
    return out;
}

int RunPrint(const Options& o, Console& console)
{
    static const QStringList kinds{QStringLiteral("list"), QStringLiteral("record"), QStringLiteral("labels"),
                                   QStringLiteral("letters"), QStringLiteral("report")};
    // The six sheets of the label chooser, by columns × rows.
    static const QStringList kSheetNames{QStringLiteral("2x7"), QStringLiteral("3x7"),  QStringLiteral("2x8"),
                                         QStringLiteral("3x8"), QStringLiteral("3x10"), QStringLiteral("4x10")};
    const QString sheetName = o.value(QStringLiteral("--sheet")).toLower().remove(QLatin1Char(' '));
    const qsizetype sheet = sheetName.isEmpty() ? -1 : kSheetNames.indexOf(sheetName);
    if (!sheetName.isEmpty() && (sheet < 0 || o.what != QLatin1String("labels")))
        return UsageError(console, QStringLiteral("--sheet gilt für labels: 2x7, 3x7, 2x8, 3x8, 3x10 oder 4x10."));
    if (!kinds.contains(o.what))
        return UsageError(console, QStringLiteral("Unbekannte Druckart: %1").arg(o.what));
    // The label sheet's paper and the label it begins with, as the label
    // pane and the chooser take them.
    const QString paperName = o.value(QStringLiteral("--paper"));
    const std::optional<Paper> paper = paperName.isEmpty() ? std::optional<Paper>() : PaperFromName(paperName);
    if ((!paperName.isEmpty() || !o.value(QStringLiteral("--start")).isEmpty()) && o.what != QLatin1String("labels"))
        return UsageError(console, QStringLiteral("--paper und --start gelten für labels."));
    if (!paperName.isEmpty() && !paper)
        return UsageError(console, QStringLiteral("--paper braucht a4 oder letter."));
    if (o.positional.size() != 1)
        return UsageError(console, QStringLiteral("Es muss genau eine Datenbank (.WDB) angegeben werden."));
    const QString pdf = o.value(QStringLiteral("--pdf"));
    const QString printer = o.value(QStringLiteral("--printer"));
    if (pdf.isEmpty() == printer.isEmpty())
        return UsageError(console, QStringLiteral("Bitte genau eines von --pdf DATEI oder --printer NAME angeben."));

    LabelParameters labels = LabelParameters::Defaults();
    if (const QString top = o.value(QStringLiteral("--top")); !top.isEmpty()) {
        const std::optional<QStringList> m = Margins(top, kLabelRows);
        if (!m)
            return UsageError(
                console,
                QStringLiteral("--top braucht bis zu %1 Abstände in cm, durch \";\" getrennt.").arg(kLabelRows));
        std::copy(m->begin(), m->end(), labels.topMargins.begin());
    }
    if (const QString left = o.value(QStringLiteral("--left")); !left.isEmpty()) {
        const std::optional<QStringList> m = Margins(left, kLabelColumns);
        if (!m)
            return UsageError(
                console,
                QStringLiteral("--left braucht bis zu %1 Abstände in cm, durch \";\" getrennt.").arg(kLabelColumns));
        std::copy(m->begin(), m->end(), labels.leftMargins.begin());
    }

    BatchPrompter prompter(console);
    Database db(prompter);
    HeadlessView view(db);
    if (const int status = OpenBatchDatabase(db, view, prompter, console, o.positional.first()))
        return status;
    const auto done = [&](int status) {
        console.endProgress();
        CloseBatchDatabase(db);
        return status;
    };
    const std::optional<int> from = Number(o, QStringLiteral("--from"), 1);
    const std::optional<int> to = Number(o, QStringLiteral("--to"), db.liveCount);
    const std::optional<int> position = Number(o, QStringLiteral("--position"), 1);
    const std::optional<int> start = Number(o, QStringLiteral("--start"), 1);
    if (!from || !to || !position || !start)
        return done(UsageError(console, QStringLiteral("--from, --to, --position und --start brauchen ganze Zahlen.")));
    labels.paper = paper.value_or(Paper::A4);
    labels.firstLabel = QString::number(*start);
    const QString today = TodayText();

    LetterTemplate letter;
    LetterRange range{QString::number(*from), QString::number(*to)};
    if (o.what == QLatin1String("letters")) {
        const SettingsState settings = LoadSettings(prompter, CompanionFolder(), ProgramName(), false);
        const QString store = TemplateStorePath(settings.settingsFolder);
        if (!QFileInfo::exists(store)) {
            console.error(QStringLiteral("Es ist keine Briefvorlage gespeichert:\n") + store);
            return done(BatchExit::Missing);
        }
        if (const DbError e = LoadTemplate(store, letter, today)) {
            console.error(QStringLiteral("Die Briefvorlage kann nicht gelesen werden!\n") + e.text);
            return done(BatchExit::Failed);
        }
    }
    // The labels' range is corrected once, as the label pane's "Start" and
    // the chooser's format buttons do: "--from 7 --to 3" prints 1 to 3,
    // "--from 50 --to 60" of 9 addresses prints nothing.
    const LabelRange labelRange = CorrectLabelRange(QString::number(*from), QString::number(*to), db.liveCount);
    labels.from = labelRange.fromText;
    labels.to = labelRange.toText;
    if (o.what == QLatin1String("record")) {
        if (*position < 1 || *position > db.liveCount)
            return done(
                UsageError(console, QStringLiteral("--position liegt außerhalb von 1 bis %1.").arg(db.liveCount)));
        db.currentPosition = *position;
        db.ShowRecord();
    }

    // The report engine's outputs print from a temporary database of their
    // own, in a work folder of this run (a window's run keeps its own).
    ReportWorkFolder reportWork;
    const QString reportFolder = reportWork.path() + QLatin1Char('/');
    std::optional<ReportTemplate> reportTemplate;
    if (sheet >= 0 || o.what == QLatin1String("report")) {
        // Never the root folder or the current one in its place.
        if (!reportWork.isValid()) {
            console.error(QStringLiteral("Der Arbeitsordner für den Report kann nicht angelegt werden!\n") +
                          reportWork.errorString());
            return done(BatchExit::Failed);
        }
        const ReportBuildEnv env{db, prompter, reportFolder,
                                 [&console](const QString& text) { console.progress(text); }};
        const bool built = sheet >= 0 ? BuildLabelDatabase(env, labelRange.from, labelRange.to)
                                      : BuildReportDatabase(env);
        reportTemplate = ParseReportTemplate(sheet >= 0 ? LabelPiece(int(sheet)) : ReportPiece());
        if (!built || !reportTemplate)
            return done(BatchExit::Failed);
    }

    prompter.clear();
    const auto progress = [&console](int p, int first, int last) {
        console.progress(QStringLiteral("Druck %1 %").arg(ProgressPercent(p, first, last)));
    };
    const PdfFile::Document document = [&](PrintSurface& surface) -> PrintOutcome {
        if (reportTemplate) {
            const ReportRenderResult r = RenderReport(
                surface, *reportTemplate, ReportWorkFile(reportFolder, QStringLiteral(".MDB")),
                [&](int row, int rows) { progress(row, 1, rows); },
                ReportSheetOptions{labels.paper, FirstLabelNumber(labels.firstLabel, reportTemplate->labelsPerPage())});
            if (!r.errorText.isEmpty())
                console.error(r.errorText);
            return r.outcome;
        }
        if (o.what == QLatin1String("list"))
            return PrintAddressList(surface, db, kCaption, today, [&](int p, int count) { progress(p, 1, count); });
        if (o.what == QLatin1String("record"))
            return PrintRecord(surface, db, kCaption, today);
        if (o.what == QLatin1String("labels"))
            return PrintLabels(surface, labels, {db, prompter, kCaption, progress, {}}).outcome();
        LetterRunEnv env{&db, prompter, kCaption, {}, progress};
        return PrintLetter(surface, letter, LetterRunMode::MailMerge, range, env).outcome();
    };

    if (!pdf.isEmpty()) {
        const QString target = QFileInfo(pdf).absoluteFilePath();
        if (TestFolderWritable(target) != ErrNo::None) {
            console.error(Lines({MessageText::kMediumProtected, target}));
            return done(BatchExit::ReadOnlyTarget);
        }
        if (!AcceptTarget(prompter, target))
            return done(BatchExit::Failed);
        PdfFile file(target);
        file.setTitle(kCaption);
        if (paper)
            file.setPaper(PaperMillimetres(*paper), QMarginsF());
        switch (file.print(document)) {
        case PdfFile::Status::Written:
            console.endProgress();
            console.info(QStringLiteral("Geschrieben: ") + target);
            return done(BatchExit::Ok);
        case PdfFile::Status::NothingToPrint:
        case PdfFile::Status::Cancelled:
            if (!prompter.failed())
                console.error(QStringLiteral("Es gibt nichts zu drucken."));
            return done(BatchExit::Failed);
        case PdfFile::Status::Failed:
            console.error(QStringLiteral("Die PDF-Datei kann nicht gespeichert werden!\n") + target +
                          QLatin1Char('\n') + SystemErrorText(file.error()));
            return done(file.error() == EACCES || file.error() == EROFS ? BatchExit::ReadOnlyTarget
                                                                        : BatchExit::Failed);
        }
    }
    CupsPrintOptions options;
    options.printer = printer;
    options.title = kCaption;
    if (paper)
        options.paperMillimetres = PaperMillimetres(*paper);
    CupsJob job(options);
    switch (job.print(document)) {
    case CupsJob::Status::Submitted:
        console.endProgress();
        console.info(QStringLiteral("An %1 übergeben (Auftrag %2).").arg(printer).arg(job.jobId()));
        return done(BatchExit::Ok);
    case CupsJob::Status::NothingToPrint:
    case CupsJob::Status::Cancelled:
        if (!prompter.failed())
            console.error(QStringLiteral("Es gibt nichts zu drucken."));
        return done(BatchExit::Failed);
    case CupsJob::Status::Failed:
        break;
    }
    console.error(QStringLiteral("Der Druckauftrag kann nicht an den Drucker übergeben werden!\n") + printer +
                  QLatin1Char('\n') + job.errorText());
    return done(BatchExit::Failed);
}

} // namespace

bool IsBatchInvocation(const QStringList& arguments)
{
    for (const QString& a : arguments) {
        if (a == QLatin1String("--"))
            return false; // the rest are files
        if (kModes.contains(a) || a == QLatin1String("--help") || a == QLatin1String("--version"))
            return true;
    }
    return false;
}

QString NotUtf8Text(const QByteArray& argument)
{
    return QStringLiteral("Der Name %1 ist kein gültiger UTF-8-Text; Vennacor kann nur Dateien und Ordner "
                          "mit UTF-8-Namen bearbeiten.")
        .arg(QString::fromUtf8(argument));
}

QString UsageText(const QString& text)
{
    return text + QStringLiteral("\nAufruf: vennacor --help");
}

QString NoDisplayText()
{
    return QStringLiteral("Das Fenster von Vennacor braucht einen Bildschirm, es ist aber keiner erreichbar "
                          "(DISPLAY oder WAYLAND_DISPLAY).\n"
                          "Ohne Bildschirm laufen Export, Import und Druck mit --export, --import und --print.\n"
                          "Aufruf: vennacor --help");
}

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments)
{
    // Qt's own options (QGuiApplication, QApplication, the xcb platform):
    // those that take the next argument as their value, and switches.
    static const QStringList withValue{QStringLiteral("platform"),
                                       QStringLiteral("platformpluginpath"),
                                       QStringLiteral("platformtheme"),
                                       QStringLiteral("plugin"),
                                       QStringLiteral("qwindowgeometry"),
                                       QStringLiteral("geometry"),
                                       QStringLiteral("qwindowicon"),
                                       QStringLiteral("icon"),
                                       QStringLiteral("qwindowtitle"),
                                       QStringLiteral("title"),
                                       QStringLiteral("session"),
                                       QStringLiteral("display"),
                                       QStringLiteral("name"),
                                       QStringLiteral("visual"),
                                       QStringLiteral("style"),
                                       QStringLiteral("stylesheet")};
    static const QStringList switches{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"),  QStringLiteral("dograb"),
                                      QStringLiteral("sync"),    QStringLiteral("testability")};
    static const QStringList withAttachedValue{QStringLiteral("style="), QStringLiteral("stylesheet="),
                                               QStringLiteral("qmljsdebugger=")};
    WindowCommandLine line;
    QStringList words;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (optionsEnd || !a.startsWith(QLatin1Char('-'))) {
            words << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        const QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        if (withValue.contains(name) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        if (switches.contains(name) || std::any_of(withAttachedValue.begin(), withAttachedValue.end(),
                                                   [&name](const QString& prefix) { return name.startsWith(prefix); }))
            continue;
        if (line.unknownOption.isEmpty())
            line.unknownOption = a;
    }
    line.database = words.join(QLatin1Char(' '));
    return line;
}

namespace {

// A paragraph of --help: the words filled into lines of at most 78
// characters, each indented by six blanks. A list without blanks
// ("titel,vorname,…") may break after any of its commas.
QString HelpParagraph(const QString& text)
{
    constexpr int kWidth = 78;
    const QString indent(6, QLatin1Char(' '));
    QString out;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        static const QRegularExpression afterComma(QStringLiteral("(?<=,)"));
        const QStringList pieces = word.split(afterComma, Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QString glue = i == 0 && !line.isEmpty() ? QStringLiteral(" ") : QString();
            if (!line.isEmpty() && indent.size() + line.size() + glue.size() + pieces[i].size() > kWidth) {
                out += indent + line + QLatin1Char('\n');
                line.clear();
            }
            line += (line.isEmpty() ? QString() : glue) + pieces[i];
        }
    }
    if (!line.isEmpty())
        out += indent + line + QLatin1Char('\n');
    return out;
}

// The batch names of formats, each with its note: "vennacor (eigenes ASCII-Format)".
QString FormatNames(const std::vector<const ExchangeFormat*>& formats)
{
    QStringList names;
    for (const ExchangeFormat* f : formats)
        names << QString::fromLatin1(f->batchName) +
                     (f->note ? QStringLiteral(" (") + QString::fromUtf8(f->note) + QLatin1Char(')') : QString());
    return names.join(QStringLiteral(", "));
}

} // namespace

QString BatchHelpText()
{
    // The sources that carry their segments themselves are read without --map.
    QStringList unmappedNames;
    for (const ExchangeFormat* f : ReadFormats())
        if (f->importing.reader != FormatReader::MergeData && f->importing.reader != FormatReader::Table)
            unmappedNames << QString::fromLatin1(f->batchName);
    return QStringLiteral("Vennacor, die Adressenverwaltung.\n"
                          "\n"
                          "  vennacor [--] [DATENBANK.WDB]\n"
                          "      startet das Programm im Fenster, mit dieser Datenbank, sonst mit der\n"
                          "      Standard-Datenbank (braucht einen Bildschirm).\n"
                          "\n"
                          "Ohne Fenster (auch ohne Bildschirm, etwa über ssh oder cron): Export,\n"
                          "Import und Druck von der Kommandozeile.\n"
                          "\n"
                          "  vennacor --export FORMAT [--from N] [--to M] [--segments LISTE] [--ascii]\n"
                          "           [--delimiter TEXT] [--cumulative] [--output DATEI] DATENBANK.WDB\n") +
           HelpParagraph(QStringLiteral("Formate: ") + FormatNames(WrittenFormats()) +
                         QStringLiteral(". Die Datei entsteht, wo das Fenster sie schreibt (neben der Datenbank), "
                                        "oder unter --output. --from/--to: Index-Positionen; --segments: "
                                        "titel,vorname,nachname,firma,strasse,postfach,plz,ort,land,telefon,"
                                        "telefax,notiz,anrede (Vorgabe: alle).")) +
           QStringLiteral("      Beispiel: vennacor --export csv --output /tmp/kunden.csv ~/KUNDEN.WDB\n"
                          "\n"
                          "  vennacor --import ART QUELLE [--table NAME] --map SEGMENT=FELD ... [--ascii]\n") +
           HelpParagraph(QStringLiteral("Arten: ") + FormatNames(ReadFormats()) + QStringLiteral(". Ohne --map: ") +
                         unmappedNames.join(QStringLiteral(", ")) +
                         QStringLiteral(" (die Segmente stehen in der Datei). Die neue Datenbank (.WDB) und das "
                                        "Korrektur-Protokoll (.KOR) entstehen neben der Quelle.")) +
           QStringLiteral("      SEGMENT: Titel, Vorname, Nachname, Anrede, \"Firma 1\" ... Notiz;\n"
                          "      FELD: der Feldname der Quelle oder #k für das k-te Feld.\n"
                          "      Beispiel: vennacor --import dbase4 /tmp/LISTE.DBF --map Nachname=NAME Ort=ORT\n"
                          "\n"
                          "  vennacor --print list|record|labels|letters|report [--from N] [--to M]\n"
                          "           [--position N] [--top CM;CM;...] [--left CM;CM] [--sheet FORMAT]\n"
                          "           [--paper a4|letter] [--start N]\n"
                          "           DATENBANK.WDB --pdf AUSGABE.pdf | --printer DRUCKER\n"
                          "      list: Adressenliste; record: die Adresse an --position; labels:\n"
                          "      Etiketten mit den Rändern der Etiketten-Auswahl (--top bis 8 Zeilen,\n"
                          "      --left bis 2 Spalten, in cm) oder auf einem Etiketten-Bogen\n"
                          "      (--sheet 2x7, 3x7, 2x8, 3x8, 3x10, 4x10), auf A4 oder Letter\n"
                          "      (--paper, Vorgabe a4), vom Etikett --start N des ersten Bogens an\n"
                          "      (die davor sind verbraucht); letters: Serienbrief mit\n"
                          "      der gespeicherten Briefvorlage; report: der Adressen-Report.\n"
                          "      Beispiel: vennacor --print labels --pdf /tmp/etiketten.pdf ~/KUNDEN.WDB\n"
                          "\n"
                          "  --  beendet die Optionen: jedes weitere Argument ist eine Datei, auch wenn es\n"
                          "      mit \"-\" beginnt.\n"
                          "\n"
                          "  vennacor --help     diese Hilfe\n"
                          "  vennacor --version  die Version\n"
                          "\n"
                          "Eine vorhandene Zieldatei wird ersetzt, aber erst, wenn die neue vollständig ist.\n"
                          "Meldungen stehen auf der Standardfehlerausgabe. Rückgabewerte:\n"
                          "  0  erledigt\n"
                          "  1  falscher Aufruf (unbekannte Option, unbekanntes Format, ungültige Zuordnung),\n"
                          "     für das Fenster kein Bildschirm erreichbar\n"
                          "  2  Datenbank oder Quelle nicht vorhanden\n"
                          "  3  Datenbank wird bereits von einem anderen Programm bearbeitet\n"
                          "  4  Zielordner schreibgeschützt\n"
                          "  5  der Vorgang ist fehlgeschlagen (die Meldung sagt, warum)\n");
}

int RunBatch(const QStringList& arguments, FILE* out, FILE* err, bool showProgress)
{
    Console console(out, err, showProgress);
    const QStringList options = arguments.mid(0, arguments.indexOf(QLatin1String("--")));
    if (options.contains(QLatin1String("--help"))) {
        std::fputs(BatchHelpText().toLocal8Bit().constData(), out);
        return BatchExit::Ok;
    }
    if (options.contains(QLatin1String("--version"))) {
        std::fprintf(out, "Vennacor %s\n", VENNACOR_VERSION);
        return BatchExit::Ok;
    }
    QString error;
    const std::optional<Options> parsed = Parse(arguments, error);
    if (!parsed)
        return UsageError(console, error);
    if (parsed->mode == QLatin1String("export"))
        return RunExport(*parsed, console);
    if (parsed->mode == QLatin1String("import"))
        return RunImport(*parsed, console);
    return RunPrint(*parsed, console);
}
