#pragma once
// Runs a helper program of ours in a process of its own, under limits, for
// work on untrusted input that a library does without care (the Jet
// reader): whatever the input does to the helper (a crash, an endless loop,
// memory without end, output without end) ends the helper, never the
// program, and is told apart in the result.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct ContainedLimits {
    qint64 addressSpace = 0; // bytes of address space (RLIMIT_AS); 0: none
    int cpuSeconds = 10; // CPU time (RLIMIT_CPU)
    int wallSeconds = 30; // time until the helper is killed
    qint64 outputBytes = 0; // standard output kept at most; more ends the helper
    qint64 errorBytes = 1 << 20; // standard error read at most (then the helper is ended)
};

struct ContainedResult {
    enum class End {
        Exited, // exitCode says how
        NotStarted, // the program could not be started (systemError)
        Crashed, // ended by signal (a crash, an abort)
        CpuTime, // its CPU time ran out
        WallTime, // it ran longer than allowed
        OutOfMemory, // it found no more memory
        OutputTooLarge, // more output than allowed
        ErrorFlood, // more on standard error than allowed
    };
    End end = End::NotStarted;
    int exitCode = -1;
    int signal = 0;
    int systemError = 0;
    QByteArray output;
    QByteArray errorHead; // the first 4 KiB of standard error
    bool exitedCleanly() const { return end == End::Exited && exitCode == 0; }
};

// Starts program with args, input on its standard input (a sealed memory
// file, so the helper can neither block the caller nor change the input),
// its environment the caller's, no core dump, no file writes, its other
// descriptors closed; waits for its end within the limits. Under
// AddressSanitizer the address-space limit is left out (the sanitizer
// reserves far more address space than it uses) and the sanitizer's own
// memory limit is set instead.
ContainedResult RunContained(const QString& program, const QStringList& args, const QByteArray& input,
                             const ContainedLimits& limits);

// The path of a helper program installed beside the program (lib/vennacor),
// or, for a program in another folder of the build tree (the tests), in the
// build's bin folder beside it; empty when neither holds it.
QString HelperProgramPath(const QString& name);
