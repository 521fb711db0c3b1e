#pragma once
// Generated address databases for the benchmarks.

#include "Database.h"
#include "ScriptedPrompter.h"

#include <QString>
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

// A generated database of 20000 addresses, opened the way start-up opens it.
struct BenchDb {
    static constexpr int kCount = 20000;
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    std::unique_ptr<Database> db;

    BenchDb();
    // One for all benchmarks of a run, made on first use.
    static BenchDb& Shared();
};
