// The main function of the benchmarks that draw: the print surface measures
// fonts, so a QGuiApplication runs, set up without a display.

#include "BenchMain.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    UseHeadlessSetUp();
    QGuiApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
