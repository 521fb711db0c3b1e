// One user's run of the program on a database in a shared folder, for the
// tests that run it as two users. Opens KUNDEN.WDB in the folder given the
// way "Datenbank &laden" does, does one thing and closes it the way the
// program ends (flushed, read-only, index written). Every message shown goes
// to standard output, one a line, line breaks as " | ".
//
//   shared_user edit <folder> <Nachname>   the current address gets that Nachname
//   shared_user export <folder>            CSV export
//   shared_user reorganise <folder>        removes the deleted addresses
//   shared_user hold <folder>              keeps it open until standard input ends
//
// Exit status 0 when the database was opened, 1 when not.

#include "Database.h"
#include "Reorganisation.h"
#include "ScriptedPrompter.h"
#include "StoreFixture.h"
#include "TextExport.h"

#include <QCoreApplication>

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
    Database db(prompter);
    FakeView view(db);
    prompter.answers << MsgAnswer::Yes;
    if (!OpenDatabase(db, view, QStringLiteral("KUNDEN.WDB"), folder)) {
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
        ExportDelimited(db, DelimitedCode::Csv, choice, progress);
    } else if (command == QLatin1String("reorganise")) {
        Reorganise(db, view);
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
