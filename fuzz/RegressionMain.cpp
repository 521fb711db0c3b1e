// Runs a harness outside libFuzzer: every file named, and every file in each
// folder named (sorted, not recursive), once through LLVMFuzzerTestOneInput,
// then the empty input. A crash, a sanitizer report or a broken promise
// ends the program abnormally; so does an input that runs longer than
// kSecondsPerInput, or running out of the time or memory its caller grants
// (the test run starts it under prlimit). The name of each input is printed
// before it runs, so the last name printed is the culprit.
//
//   fuzz_<harness>_regress FILE-OR-FOLDER...
#include "FuzzSupport.h"
#include "Sanitizers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#ifdef VENNACOR_ASAN
// AddressSanitizer reserves far more address space than prlimit --as can
// grant: the memory bound is its own then (ASAN_OPTIONS can still set it).
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=2048";
}
#endif

namespace {

constexpr unsigned kSecondsPerInput = 20;

void TookTooLong(int)
{
    const char text[] = "the input above ran longer than 20 seconds\n";
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    _exit(124);
}

bool RunFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    std::fprintf(stderr, "%s (%lld bytes)\n", qPrintable(path), static_cast<long long>(bytes.size()));
    alarm(kSecondsPerInput);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    alarm(0);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGALRM, TookTooLong);
    Fuzz::EnsureApplication();
    bool ok = true;
    int count = 0;
    for (int k = 1; k < argc; ++k) {
        const QString name = QFile::decodeName(argv[k]);
        const QFileInfo info(name);
        if (info.isDir()) {
            const QDir dir(name);
            for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
                ok = RunFile(dir.filePath(entry)) && ok;
                ++count;
            }
        } else if (info.exists()) {
            ok = RunFile(name) && ok;
            ++count;
        }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(""), 0);
    std::fprintf(stderr, "%d inputs and the empty one ended\n", count);
    return ok ? 0 : 1;
}
