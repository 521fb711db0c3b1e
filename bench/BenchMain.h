#pragma once
// The start of the benchmark programs that bring their own main function.

// Qt's offscreen platform unless another one is named, and a home and
// settings folder of the run's own (kept until the program ends), so no
// display is needed and the user's settings are neither read nor written.
// Call before the application object is made.
void UseHeadlessSetUp();

// The benchmarks the command line names, run as Google Benchmark's own main
// function runs them; the exit status (1 for an unknown argument).
int RunBenchmarks(int argc, char** argv);
