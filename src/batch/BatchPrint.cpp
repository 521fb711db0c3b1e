// The batch's print run: lists, records, labels, letters and the report,
// into a PDF file or to a printer.

#include "BatchRun.h"

#include "AddressList.h"
#include "CupsJob.h"
#include "DateText.h"
#include "Database.h"
#include "ExportChoice.h"
#include "FileHelpers.h"
#include "LabelRun.h"
#include "LetterRun.h"
#include "LetterTemplate.h"
#include "Lifecycle.h"
#include "PdfFile.h"
#include "PromptedDialogs.h"
#include "RecordPrint.h"
#include "ReportData.h"
#include "ReportTemplate.h"
#include "Settings.h"
#include "TemplateStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace Batch {

namespace {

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

} // namespace

Outcome RunPrint(const Options& o, Console& console)
{
    static const QStringList kinds{QStringLiteral("list"), QStringLiteral("record"), QStringLiteral("labels"),
                                   QStringLiteral("letters"), QStringLiteral("report")};
    // The six sheets of the label chooser, by columns × rows.
    static const QStringList kSheetNames{QStringLiteral("2x7"), QStringLiteral("3x7"),  QStringLiteral("2x8"),
                                         QStringLiteral("3x8"), QStringLiteral("3x10"), QStringLiteral("4x10")};
    const QString sheetName = o.value(QStringLiteral("--sheet")).toLower().remove(QLatin1Char(' '));
    const qsizetype sheet = sheetName.isEmpty() ? -1 : kSheetNames.indexOf(sheetName);
    if (!sheetName.isEmpty() && (sheet < 0 || o.what != QLatin1String("labels")))
        return Usage(QStringLiteral("--sheet gilt für labels: 2x7, 3x7, 2x8, 3x8, 3x10 oder 4x10."));
    if (!kinds.contains(o.what))
        return Usage(QStringLiteral("Unbekannte Druckart: %1").arg(o.what));
    // The label sheet's paper and the label it begins with, as the label
    // pane and the chooser take them.
    const QString paperName = o.value(QStringLiteral("--paper"));
    const std::optional<Paper> paper = paperName.isEmpty() ? std::optional<Paper>() : PaperFromName(paperName);
    if ((!paperName.isEmpty() || !o.value(QStringLiteral("--start")).isEmpty()) && o.what != QLatin1String("labels"))
        return Usage(QStringLiteral("--paper und --start gelten für labels."));
    if (!paperName.isEmpty() && !paper)
        return Usage(QStringLiteral("--paper braucht a4 oder letter."));
    if (o.positional.size() != 1)
        return Usage(kOneDatabaseText);
    const QString pdf = o.value(QStringLiteral("--pdf"));
    const QString printer = o.value(QStringLiteral("--printer"));
    if (pdf.isEmpty() == printer.isEmpty())
        return Usage(QStringLiteral("Bitte genau eines von --pdf DATEI oder --printer NAME angeben."));

    LabelParameters labels = LabelParameters::Defaults();
    if (const QString top = o.value(QStringLiteral("--top")); !top.isEmpty()) {
        const std::optional<QStringList> m = Margins(top, kLabelRows);
        if (!m)
            return Usage(
                QStringLiteral("--top braucht bis zu %1 Abstände in cm, durch \";\" getrennt.").arg(kLabelRows));
        std::copy(m->begin(), m->end(), labels.topMargins.begin());
    }
    if (const QString left = o.value(QStringLiteral("--left")); !left.isEmpty()) {
        const std::optional<QStringList> m = Margins(left, kLabelColumns);
        if (!m)
            return Usage(
                QStringLiteral("--left braucht bis zu %1 Abstände in cm, durch \";\" getrennt.").arg(kLabelColumns));
        std::copy(m->begin(), m->end(), labels.leftMargins.begin());
    }

    BatchDatabase batch(console);
    if (Outcome opened = batch.open(o.positional.first()); !opened)
        return opened;
    Database& db = batch.db;
    const auto done = [&](Outcome outcome) { return batch.end(std::move(outcome)); };
    const std::optional<int> from = Number(o, QStringLiteral("--from"), 1);
    const std::optional<int> to = Number(o, QStringLiteral("--to"), db.liveCount);
    const std::optional<int> position = Number(o, QStringLiteral("--position"), 1);
    const std::optional<int> start = Number(o, QStringLiteral("--start"), 1);
    if (!from || !to || !position || !start)
        return done(Usage(QStringLiteral("--from, --to, --position und --start brauchen ganze Zahlen.")));
    labels.paper = paper.value_or(Paper::A4);
    labels.firstLabel = QString::number(*start);
    const QString today = TodayText();

    LetterTemplate letter;
    LetterRange range{QString::number(*from), QString::number(*to)};
    if (o.what == QLatin1String("letters")) {
        const SettingsState settings = LoadSettings(batch.prompter, CompanionFolder(), ProgramName(), false);
        const QString store = TemplateStorePath(settings.settingsFolder);
        if (!QFileInfo::exists(store))
            return done(Outcome::Ended(OutcomeKind::Missing,
                                       QStringLiteral("Es ist keine Briefvorlage gespeichert:\n") + store));
        if (const DbError e = LoadTemplate(store, letter, today))
            return done(Outcome::Failed(QStringLiteral("Die Briefvorlage kann nicht gelesen werden!\n") + e.text)
                            .withError(e.number, e.text));
    }
    // The labels' range is corrected once, as the label pane's "Start" and
    // the chooser's format buttons do: "--from 7 --to 3" prints 1 to 3,
    // "--from 50 --to 60" of 9 addresses prints nothing.
    const LabelRange labelRange = CorrectLabelRange(QString::number(*from), QString::number(*to), db.liveCount);
    labels.from = labelRange.fromText;
    labels.to = labelRange.toText;
    if (o.what == QLatin1String("record")) {
        if (*position < 1 || *position > db.liveCount)
            return done(Usage(QStringLiteral("--position liegt außerhalb von 1 bis %1.").arg(db.liveCount)));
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
        if (!reportWork.isValid())
            return done(
                Outcome::Failed(QStringLiteral("Der Arbeitsordner für den Report kann nicht angelegt werden!\n") +
                                reportWork.errorString()));
        const ReportBuildEnv env{db, reportFolder, [&console](const QString& text) { console.progress(text); }};
        const Outcome built = sheet >= 0 ? BuildLabelDatabase(env, labelRange.from, labelRange.to)
                                         : BuildReportDatabase(env);
        if (!built)
            return done(built);
        reportTemplate = ParseReportTemplate(sheet >= 0 ? LabelPiece(int(sheet)) : ReportPiece());
        if (!reportTemplate)
            return done(Outcome::Ended(OutcomeKind::Failed));
    }

    // The ending of the run that drew the document, with its boxes.
    Outcome run;
    const auto progress = [&console](int p, int first, int last) {
        console.progress(QStringLiteral("Druck %1 %").arg(ProgressPercent(p, first, last)));
    };
    const PdfFile::Document document = [&](PrintSurface& surface) -> PrintOutcome {
        if (reportTemplate) {
            const ReportRenderResult r = RenderReport(
                surface, *reportTemplate, ReportWorkFile(reportFolder, QStringLiteral(".MDB")),
                [&](int row, int rows) { progress(row, 1, rows); },
                ReportSheetOptions{labels.paper, FirstLabelNumber(labels.firstLabel, reportTemplate->labelsPerPage())});
            // The engine's complaint is a line of its own; the document
            // says whether anything was printed.
            if (!r.errorText.isEmpty())
                run.say(r.errorText, MsgIcon::Critical);
            return r.outcome;
        }
        if (o.what == QLatin1String("list"))
            return PrintAddressList(surface, db, kCaption, today, [&](int p, int count) { progress(p, 1, count); });
        if (o.what == QLatin1String("record"))
            return PrintRecord(surface, db, kCaption, today);
        if (o.what == QLatin1String("labels")) {
            const LabelRunResult r = PrintLabels(surface, labels, {db, AnswerYes(), kCaption, progress, {}});
            run = r.ending;
            return r.outcome();
        }
        LetterRunEnv env{&db, kCaption, {}, progress};
        const LetterRunResult r = PrintLetter(surface, letter, LetterRunMode::MailMerge, range, env);
        run = r.ending;
        return r.outcome();
    };
    // Nothing printed: a run that refused says why; otherwise there was
    // nothing to print.
    const auto nothing = [&run] {
        const bool refused = !run && std::any_of(run.messages.begin(), run.messages.end(), [](const OutcomeMessage& m) {
            return m.icon == MsgIcon::Critical || m.icon == MsgIcon::Exclamation;
        });
        return refused ? run : Outcome::Failed(QStringLiteral("Es gibt nichts zu drucken.")).after(run);
    };

    if (!pdf.isEmpty()) {
        const QString target = QFileInfo(pdf).absoluteFilePath();
        if (const int err = TestFolderWritable(target); err != ErrNo::None)
            return done(
                Outcome::Ended(OutcomeKind::Protected, Lines({MessageText::kMediumProtected, target})).withError(err));
        if (Outcome accepted = CheckTarget(target); !accepted)
            return done(accepted);
        PdfFile file(target);
        file.setTitle(kCaption);
        if (paper)
            file.setPaper(PaperMillimetres(*paper), QMarginsF());
        switch (file.print(document)) {
        case PdfFile::Status::Written: {
            Outcome written = run;
            written.say(QStringLiteral("Geschrieben: ") + target, MsgIcon::Information);
            written.file = target;
            return done(written);
        }
        case PdfFile::Status::NothingToPrint:
        case PdfFile::Status::Cancelled:
            return done(nothing());
        case PdfFile::Status::Failed:
            return done(PdfFailed(target, file.error()).after(run));
        }
    }
    CupsPrintOptions options;
    options.printer = printer;
    options.title = kCaption;
    if (paper)
        options.paperMillimetres = PaperMillimetres(*paper);
    CupsJob job(options);
    switch (job.print(document)) {
    case CupsJob::Status::Submitted: {
        Outcome submitted = run;
        submitted.say(QStringLiteral("An %1 übergeben (Auftrag %2).").arg(printer).arg(job.jobId()),
                      MsgIcon::Information);
        return done(submitted);
    }
    case CupsJob::Status::NothingToPrint:
    case CupsJob::Status::Cancelled:
        return done(nothing());
    case CupsJob::Status::Failed:
        break;
    }
    return done(PrinterFailed(printer, job.errorText()).after(run));
}

} // namespace Batch
