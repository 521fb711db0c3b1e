// One user's run of the program on a database in a shared folder, for the
// tests that run it as two users. Opens KUNDEN.WDB in the folder given the
// way "Datenbank &laden" does, does one thing and closes it the way the
// program ends (flushed, read-only, index written). Every message shown goes
// to standard output, one a line, line breaks as " | ".
//
//   shared_user edit <folder> <Nachname>   the current address gets that Nachname
//   shared_user export <folder>            CSV export
//   shared_user reorganise <folder>        removes the deleted addresses
//   shared_user copy <folder> <target>     "Datenbank kopieren" to the data file
//                                          target ("Yes" to overwrite it)
//   shared_user hold <folder>              keeps it open until standard input ends
//   shared_user list <folder> [<file>]     prints the help list: each index entry's
//                                          Nachname, "(gelöscht)" after a deleted one
//                                          (of the data file named, else KUNDEN.WDB)
//
// Just before the database is opened it writes "bereit" to standard error,
// so that a test can time a kill from there. Exit status 0 when the
// database was opened, 1 when not. Without a
// database, on any files:
//
//   shared_user probe <file>...            the reading test of the windows
//                                          (TestFileReadable) on each file
//   shared_user holdstore <file>           opens (creates) an engine database such
//                                          as the letter store exclusively and
//                                          keeps it open until standard input ends
//   shared_user openstore <file>           opens it exclusively and prints the
//                                          engine's error number (0: opened)

#include "Database.h"
#include "DbEngine.h"
#include "FileHelpers.h"
#include "Lifecycle.h"
#include "PromptedDialogs.h"
#include "Reorganisation.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TextExport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>

namespace {

struct NoProgress final : ExportProgress {
    void setTitle(const QString&) override { }
    void setPercent(int) override { }
};

void PrintMessages(const ScriptedPrompter& prompter)
{
    for (const ShownMessage& m : prompter.messages) {
        QString text = m.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" | ")).replace(QLatin1Char('\r'), QStringLiteral(" | "));
        std::printf("%s\n", text.toUtf8().constData());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::umask(022); // no group write bits: the shared folder works without them
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString command = args[1];
    QString folder = args[2];
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    ScriptedPrompter prompter;
    if (command == QLatin1String("probe")) {
        for (const QString& file : args.mid(2))
            TestFileReadable(prompter, file);
        PrintMessages(prompter);
        return 0;
    }
    if (command == QLatin1String("holdstore") || command == QLatin1String("openstore")) {
        std::unique_ptr<DbDatabase> store;
        DbError e = DefaultDbEngine().openDatabase(args[2], {.exclusive = true}, store);
        if (e && command == QLatin1String("holdstore") && !QFileInfo::exists(args[2]))
            e = DefaultDbEngine().createDatabase(args[2], kDbLocaleGeneral, DbFormat::Version20, store);
        if (command == QLatin1String("openstore") || e) {
            std::printf("%d\n", e.number);
            return e ? 1 : 0;
        }
        std::printf("offen\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) { }
        return 0;
    }
    Database db(prompter);
    FakeView view(db);
    prompter.answers << MsgAnswer::Yes;
    const QString fileName = command == QLatin1String("list") && args.size() > 3 ? args[3]
                                                                                 : QStringLiteral("KUNDEN.WDB");
    std::fputs("bereit\n", stderr);
    std::fflush(stderr);
    if (!Show(db.prompter(), OpenDatabase(db, view, fileName, folder))) {
        PrintMessages(prompter);
        return 1;
    }
    if (command == QLatin1String("edit") && args.size() > 3) {
        db.setSegmentText(int(AdrSeg::Nachname), args[3]);
        db.SaveCurrentRecord();
    } else if (command == QLatin1String("export")) {
        ExportChoice choice;
        choice.boxes[size_t(ExportBox::Nachname)] = true;
        choice.from = 1;
        choice.to = db.liveCount;
        NoProgress progress;
        Show(db.prompter(), ExportDelimited(db, DelimitedCode::Csv, choice, progress));
    } else if (command == QLatin1String("reorganise")) {
        Show(db.prompter(), Reorganise(db, view, AskThrough(db.prompter())));
    } else if (command == QLatin1String("copy") && args.size() > 3) {
        prompter.chosenFiles << args[3];
        Show(db.prompter(), CopyDatabase(db, view));
    } else if (command == QLatin1String("list")) {
        for (int position = 1; position <= db.entryCount; ++position) {
            AddressRecord record;
            db.ReadAddress(position, record);
            std::printf("%s%s\n", record.segment(AdrSeg::Nachname).toUtf8().constData(),
                        db.indexTable[size_t(position)].isDeleted() ? " (gelöscht)" : "");
        }
    } else if (command == QLatin1String("hold")) {
        std::printf("offen\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) { }
    }
    db.CloseDataFileReadOnly();
    db.WriteIndexFile();
    PrintMessages(prompter);
    return 0;
}
