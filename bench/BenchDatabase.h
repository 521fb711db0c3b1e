#pragma once
// Generated address databases for the benchmarks.

#include "Database.h"
#include "ScriptedPrompter.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Writes KUNDEN.WDB with count addresses (at most 20000) and KUNDEN.WID into
// folder and gives the data file's path (empty when a file cannot be written).
// The addresses are varied German people and firms (umlauts and ß included,
// some segments blank, repeated names and towns); the index holds every
// address live in a shuffled order, as after sorting by another segment, so
// positions name records all over the file. The same count always gives the
// same files.
QString MakeBenchDatabase(const QString& folder, int count);

// Opens the database of dataFile (a .WDB with its .WID beside it) the way
// start-up opens it, without a window: data file, index, the first address
// shown. False when the data file does not open.
bool OpenBenchDatabase(Database& db, const QString& dataFile);

// Every live address shown in turn, as paging through the whole database
// does.
void ShowEveryAddress(Database& db);

// The live addresses of db in browse order as CSV for the programs that
// the benchmarks compare with: a line of columnNames joined by ",", then
// per position its number and the fifteen segments in display order, each
// without its trailing spaces, every value quoted ("" inside doubled),
// UTF-8, lines ending in LF. False when the file cannot be written.
bool WriteAddressCsv(Database& db, const QString& path, const QStringList& columnNames);

// A generated database of count addresses (20000 by default), opened the way
// start-up opens it, in a temp folder of its own.
struct BenchDb {
    static constexpr int kCount = 20000;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<Database> db;

    explicit BenchDb(int count = kCount);
    // One for all benchmarks of a run, made on first use.
    static BenchDb& Shared();
    // One per count for all benchmarks of a run, made on first use.
    static BenchDb& Of(int count);
    // A file of that name in the database's folder.
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
};

namespace benchmark::internal {
class Benchmark;
}
// The database sizes every whole-database benchmark runs at: 1000, 5000 and
// 20000 addresses, as the last argument.
constexpr int kBenchCounts[] = {1000, 5000, 20000};
void BenchCounts(benchmark::internal::Benchmark* b);
