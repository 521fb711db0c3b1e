// A helper process for tst_copykill: opens a database and runs one
// "Datenbank kopieren" or one ASCII save on it, without windows, so the test
// can kill it at any moment of the writing.
//
//   copykill_child copy  <data file> <target>   the copy to target ("Yes" to overwrite)
//   copykill_child ascii <data file>            the ASCII save beside the data file
//
// It writes "ready" to standard output just before the operation starts and
// "done" when it has ended; the exit code is 0 when no message was shown
// other than the overwrite question.

#include "Database.h"
#include "Lifecycle.h"
#include "Reorganisation.h"
#include "ScriptedPrompter.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args[1];
    const QString dataPath = args[2];

    ScriptedPrompter prompter;
    Database db(prompter);
    HeadlessView view(db);
    const qsizetype slash = dataPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = dataPath.indexOf(QLatin1Char('.'), slash);
    db.basePath = dataPath.left(dot);
    db.dataExtension = dataPath.mid(dot);
    db.dataFileName = dataPath.mid(slash + 1);
    db.folder = dataPath.left(slash + 1);
    db.dataFile = db.OpenDataFile(dataPath);
    if (!db.dataFile.isOpen())
        return 2;
    db.LoadIndex();
    db.ShowRecord();
    db.freeSpace = 1e12;

    prompter.answers << MsgAnswer::Yes;
    if (mode == QLatin1String("copy") && args.size() > 3)
        prompter.chosenFiles << args[3];
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    if (mode == QLatin1String("copy"))
        Show(db.prompter(), CopyDatabase(db, view));
    else
        Show(db.prompter(), SaveAsciiCopy(db, view, AskThrough(db.prompter())));

    std::fputs("done\n", stdout);
    std::fflush(stdout);
    int shown = 0;
    for (const ShownMessage& m : prompter.messages)
        shown += m.buttons == MsgButtons::YesNo ? 0 : 1;
    // The ASCII save ends with its information message.
    return shown == (mode == QLatin1String("copy") ? 0 : 1) ? 0 : 1;
}
