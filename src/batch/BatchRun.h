#pragma once
// What the runs of the batch share: the command line as parsed, the console
// their lines go to, the silent prompter of the core's Database object and
// the database opened and closed the way the window does.
//
// Every run gives its ending as one Outcome: the lines to print in their
// order (failures and warnings on standard error, information on standard
// output) and the kind its exit status comes from (RunBatch, ExitStatusOf).

#include "Database.h"
#include "Lifecycle.h"
#include "MessageText.h"
#include "Outcome.h"
#include "Prompter.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <optional>

class Database;
class HeadlessView;

namespace Batch {

// What the batch says: German lines on standard error (information on
// standard output), the line ends of the message boxes as line breaks.
class Console {
public:
    Console(FILE* out, FILE* err, bool progress) : out_(out), err_(err), progress_(progress) { }
    void info(const QString& text) { write(out_, text); }
    void error(const QString& text) { write(err_, text); }
    // Whether progress lines are shown (on a terminal only).
    bool showsProgress() const { return progress_; }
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

// The prompter the core's Database object needs. The batch says and
// decides nothing through it: every run gives its lines as an Outcome, and
// nothing comes here but what a window alone would show. It tells no one
// and asks no one: a question gets "Nein" (or "Abbrechen"), an input box is
// cancelled, a file dialog gives no file.
class SilentPrompter final : public Prompter {
public:
    MsgAnswer message(const QString&, MsgIcon, MsgButtons buttons, const QString&) override
    {
        if (buttons == MsgButtons::Ok)
            return MsgAnswer::Ok;
        return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel;
    }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    QString fileDialog(const FileDialogRequest&) override { return {}; }
    QString chooseFolder(const QString&) override { return {}; }
};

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

// The title of the core's messages.
inline const QString& kCaption = kProgramTitle;

// A whole number option; def when it is not given, nullopt when malformed.
std::optional<int> Number(const Options& o, const QString& name, int def);

// A wrong call: Invalid, with the text and the hint "Aufruf: vennacor --help".
Outcome Usage(const QString& text);
// The wrong call of an export or print that does not name one database.
inline const QString kOneDatabaseText = QStringLiteral("Es muss genau eine Datenbank (.WDB) angegeben werden.");
// The information of outcome left out (where the batch reports its own
// result); its failures and warnings stay.
Outcome WithoutInformation(Outcome outcome);

// Opens the database the way the window opens one; a missing file is not
// created (Missing), a file that is no .WDB is a wrong call. Done when open;
// the notes of its index among the lines.
Outcome OpenBatchDatabase(Database& db, HeadlessView& view, const QString& path);
// The end of the window's close sequence: the data file read-only, the index
// written; the lines of a failure to write it.
Outcome CloseBatchDatabase(Database& db);

// The ending of a run on the database it opened: the lines of the open,
// the run's, then those of the close (the database is closed here).
Outcome EndOnDatabase(Console& console, Database& db, const Outcome& opened, Outcome run);

// The database an export or print runs on, with the silent prompter and the
// view it needs: open() opens it as OpenBatchDatabase does, end() gives the
// run's ending as EndOnDatabase does (the lines of the open first).
struct BatchDatabase {
    explicit BatchDatabase(Console& console) : console_(console) { }
    Outcome open(const QString& path)
    {
        opened_ = OpenBatchDatabase(db, view, path);
        return opened_;
    }
    Outcome end(Outcome run) { return EndOnDatabase(console_, db, opened_, std::move(run)); }

    SilentPrompter prompter;
    Database db{prompter};
    HeadlessView view{db};

private:
    Console& console_;
    Outcome opened_;
};

// The runs, one for each mode.
Outcome RunExport(const Options& o, Console& console);
Outcome RunImport(const Options& o, Console& console);
Outcome RunPrint(const Options& o, Console& console);

} // namespace Batch
