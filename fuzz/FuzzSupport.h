#pragma once
// What every fuzz harness shares: one QCoreApplication for the process, a
// private temp folder emptied before each input, inputs that stand for
// several files, and an open database of one address for the import runs to
// check their target against. Each harness defines LLVMFuzzerTestOneInput;
// libFuzzer's main drives it in a fuzzing build, RegressionMain.cpp in every
// other build (the regression files and each harness's seed corpus).
//
// Input of several files: the parts follow each other, each part after the
// first introduced by kPartSeparator (the separator bytes themselves belong
// to no part). A harness names what each part becomes; a missing part is no
// file at all.

#include "Database.h"
#include "Lifecycle.h"
#include "ScriptedPrompter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

inline const QByteArray kPartSeparator = QByteArrayLiteral("\n--vennacor-part--\n");

namespace Fuzz {

// Makes the process's QCoreApplication on the first call (no platform, no
// display), a private runtime and temp folder, and quiets Qt's messages.
void EnsureApplication();

// The harness's folder with its trailing '/', emptied of every file and
// folder: the place for the files one input stands for.
QString FreshFolder();

// Writes bytes to path; aborts when that fails (the harness is broken then,
// not the reader).
void WriteFile(const QString& path, const QByteArray& bytes);

// The input split at every kPartSeparator (at most maxParts parts; the last
// keeps any further separators).
QList<QByteArray> SplitParts(const uint8_t* data, size_t size, int maxParts);
// The inverse, for each harness's seed corpus.
QByteArray JoinParts(const QList<QByteArray>& parts);

// The input as bytes (a deep copy: readers may keep it).
QByteArray Bytes(const uint8_t* data, size_t size);

// Fails the run on a broken promise of the code under test (a message on
// standard error, then abort(): libFuzzer saves the input).
[[noreturn]] void Broken(const char* what);

// KUNDEN.WDB in folder (with its trailing '/') holding one address, opened
// the way start-up opens it, plenty of free space shown; every question
// answered as the prompter's default (Yes / Ok).
struct OpenDatabase {
    explicit OpenDatabase(const QString& folder);
    ScriptedPrompter prompter;
    Database db{prompter};
    HeadlessView view{db};
};

} // namespace Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#include "ImportRun.h"

namespace Fuzz {

// What the import pane and its run do with a database table: its field
// names listed (a password asked is declined), the first rows previewed,
// the proposal by field names taken over (every other panel given the field
// of its position), and the database run into a new database beside it.
void ImportTable(OpenDatabase& open, const SourceLocation& source);

// The same for merge data and today's address books: names and preview as
// the pane shows them, then the run.
void ImportMergeData(OpenDatabase& open, const QString& path);
void ImportAddressBook(OpenDatabase& open, const QString& path, AddressBookFormat format);

} // namespace Fuzz
