#pragma once
// The batch mode: exports, imports and prints run from the command line
// without a window, through the same core code as the windows.
//
//   vennacor --export FORMAT [options] DATABASE.WDB
//   vennacor --import KIND SOURCE [--table NAME] --map SEGMENT=FIELD … [--ascii]
//   vennacor --print list|record|labels|letters [options] DATABASE.WDB --pdf OUT.pdf | --printer NAME
//   vennacor --help | --version
//
// Messages are German and go to standard error; the exit status tells the
// kind of failure (BatchExit). Questions a window would ask are answered as
// the command line asks: an existing file is replaced. Nothing is written
// over an existing file until the new one is complete.

#include <QString>
#include <QStringList>

#include <cstdio>

struct Outcome;
namespace Batch {
struct Options;
class Console;
} // namespace Batch

namespace BatchExit {
constexpr int Ok = 0;
constexpr int Usage = 1; // unknown option or format, malformed value
constexpr int Missing = 2; // the database or source file is not there
constexpr int Locked = 3; // the database is in use by another program
constexpr int ReadOnlyTarget = 4; // the target folder may not be written
constexpr int Failed = 5; // the step itself failed (its message says why)
} // namespace BatchExit

// True when the arguments (without the program name) ask for the batch mode:
// one of its options stands before any "--" (after it, every argument is a
// file, as in the window's command line).
bool IsBatchInvocation(const QStringList& arguments);

// The message for an argument whose bytes are no UTF-8: Qt names files in
// UTF-8, so such a file cannot be reached under its name.
QString NotUtf8Text(const QByteArray& argument);

// The print run, where the caller has it (Batch::RunPrint, in
// vennacor_batch_print). The program itself links the export and import runs
// only: it hands --print to its window module, which has the print run.
using BatchPrintRun = Outcome (*)(const Batch::Options&, Batch::Console&);

// True when the arguments (without the program name) ask for the print run:
// they parse as RunBatch parses them, their mode is --print, and neither
// --help nor --version (which come first) stands before any "--".
bool BatchNeedsPrinting(const QStringList& arguments);

// Runs the batch command; the exit status. Progress goes to err as a line
// rewritten in place when showProgress is set (err is a terminal). Without
// a print run (print null) a --print fails with a message.
int RunBatch(const QStringList& arguments, FILE* out, FILE* err, bool showProgress, BatchPrintRun print);

// The batch as a program, on the application object it needs (a
// QCoreApplication, a QGuiApplication for printing): Qt's own notes kept
// off standard error, the arguments checked for UTF-8, the German locale,
// then RunBatch on the standard streams; the exit status.
void KeepQtNotesOffStandardError();
int RunBatchArguments(int argc, char* argv[], BatchPrintRun print);
template <class Application> int RunBatchProgram(int argc, char* argv[], BatchPrintRun print)
{
    KeepQtNotesOffStandardError();
    Application app(argc, argv);
    return RunBatchArguments(argc, argv, print);
}

// The text of --help.
QString BatchHelpText();

// The command line of the window mode (arguments without the program name):
// the database to open and the options of the window system that Qt takes
// itself (-platform NAME, -display HOST:N, -style NAME, -session ID, -reverse
// and the rest of Qt's documented options, with one or two leading "-").
// Any other argument that begins with "-" is an unknown option; after "--"
// every argument is part of the database's name.
struct WindowCommandLine {
    QString database; // the words that name the database, joined by blanks
    QString unknownOption; // the first unknown option; empty when none
};
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments);

// A wrong call: text, then the hint "Aufruf: vennacor --help".
QString UsageText(const QString& text);

// The message of a window start where no display can be reached: the window
// needs one, and the batch options work without.
QString NoDisplayText();
