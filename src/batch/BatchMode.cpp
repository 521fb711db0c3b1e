#include "BatchMode.h"

#include "BatchRun.h"

#include "Database.h"
#include "ExchangeFormats.h"
#include "FileHelpers.h"
#include "Lifecycle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>
#include <unistd.h>

namespace Batch {

std::optional<int> Number(const Options& o, const QString& name, int def)
{
    const QString text = o.value(name);
    if (text.isEmpty())
        return def;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

Outcome Usage(const QString& text)
{
    return Outcome::Ended(OutcomeKind::Invalid, UsageText(text));
}

Outcome WithoutInformation(Outcome outcome)
{
    outcome.messages.removeIf(
        [](const OutcomeMessage& m) { return m.icon != MsgIcon::Critical && m.icon != MsgIcon::Exclamation; });
    return outcome;
}

Outcome OpenBatchDatabase(Database& db, HeadlessView& view, const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Outcome::Ended(OutcomeKind::Missing, QStringLiteral("Die Datenbank %1 ist nicht vorhanden!").arg(path));
    if (!path.endsWith(QLatin1String(".WDB"), Qt::CaseInsensitive))
        return Usage(QStringLiteral("%1 ist keine Datenbank (.WDB).").arg(path));
    Outcome opened = OpenDatabase(db, view, info.fileName(), info.absolutePath() + QLatin1Char('/'));
    // Switched, but its data file could not be opened again: its message is there.
    if (opened && !db.dataFile.isOpen())
        opened.kind = OutcomeKind::Failed;
    return opened;
}

Outcome CloseBatchDatabase(Database& db)
{
    if (!db.dataFile.isOpen())
        return Outcome::Done();
    const QString path = db.dataFilePath();
    const bool marked = db.CloseDataFileReadOnly();
    Outcome closed = db.WriteIndex();
    if (!marked)
        SetFileAttributes(path, kAttrReadOnly);
    return closed;
}

Outcome EndOnDatabase(Console& console, Database& db, const Outcome& opened, Outcome run)
{
    console.endProgress();
    run.after(opened);
    run.messages += CloseBatchDatabase(db).messages;
    return run;
}

} // namespace Batch

namespace {

using Batch::Console;
using Batch::Options;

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

// The exit status an outcome ends the batch with.
int ExitStatusOf(const Outcome& outcome)
{
    switch (outcome.kind) {
    case OutcomeKind::Done:
        return BatchExit::Ok;
    case OutcomeKind::Invalid:
        return BatchExit::Usage;
    case OutcomeKind::Missing:
        return BatchExit::Missing;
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

// The lines of an outcome: failures and warnings on standard error,
// information on standard output.
void Report(Console& console, const Outcome& outcome)
{
    console.endProgress();
    for (const OutcomeMessage& m : outcome.messages)
        if (m.icon == MsgIcon::Critical || m.icon == MsgIcon::Exclamation)
            console.error(m.text);
        else
            console.info(m.text);
}

// The run of the mode asked for.
Outcome Run(const QStringList& arguments, Console& console, BatchPrintRun print)
{
    QString error;
    const std::optional<Options> parsed = Parse(arguments, error);
    if (!parsed)
        return Batch::Usage(error);
    if (parsed->mode == QLatin1String("export"))
        return Batch::RunExport(*parsed, console);
    if (parsed->mode == QLatin1String("import"))
        return Batch::RunImport(*parsed, console);
    if (!print)
        return Outcome::Failed(QStringLiteral("Der Druck ist in diesem Programmteil nicht verfügbar."));
    return print(*parsed, console);
}

// The options before any "--": there --help and --version are looked for.
QStringList OptionsPart(const QStringList& arguments)
{
    return arguments.mid(0, arguments.indexOf(QLatin1String("--")));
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

bool BatchNeedsPrinting(const QStringList& arguments)
{
    const QStringList options = OptionsPart(arguments);
    if (options.contains(QLatin1String("--help")) || options.contains(QLatin1String("--version")))
        return false;
    QString error;
    const std::optional<Options> parsed = Parse(arguments, error);
    return parsed && parsed->mode == QLatin1String("print");
}

int RunBatch(const QStringList& arguments, FILE* out, FILE* err, bool showProgress, BatchPrintRun print)
{
    Console console(out, err, showProgress);
    const QStringList options = OptionsPart(arguments);
    if (options.contains(QLatin1String("--help"))) {
        std::fputs(BatchHelpText().toLocal8Bit().constData(), out);
        return BatchExit::Ok;
    }
    if (options.contains(QLatin1String("--version"))) {
        std::fprintf(out, "Vennacor %s\n", VENNACOR_VERSION);
        return BatchExit::Ok;
    }
    const Outcome outcome = Run(arguments, console, print);
    Report(console, outcome);
    return ExitStatusOf(outcome);
}

void KeepQtNotesOffStandardError()
{
    // Standard error carries the batch's own messages only: Qt's notes (a
    // missing runtime folder under cron, font fallbacks) stay out of it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
}

int RunBatchArguments(int argc, char* argv[], BatchPrintRun print)
{
    QCoreApplication::setApplicationName(kProgramTitle);
    QCoreApplication::setOrganizationName(kProgramTitle);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A name in other bytes than UTF-8 would come back as another name and
    // be reported missing: it is refused for what it is.
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        args << QString::fromUtf8(raw);
        if (args.last().toUtf8() != raw) {
            std::fprintf(stderr, "%s\n", UsageText(NotUtf8Text(raw)).toLocal8Bit().constData());
            return BatchExit::Usage;
        }
    }
    return RunBatch(args, stdout, stderr, ::isatty(STDERR_FILENO) == 1, print);
}
