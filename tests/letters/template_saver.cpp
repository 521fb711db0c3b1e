// Saves one generation of the letter template after another into the store
// named on the command line, every segment marked, and tells each finished
// save on standard output ("saved N"). The kill test stops it with SIGKILL.

#include "Generations.h"
#include "ScriptedPrompter.h"
#include "TemplateStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    ScriptedPrompter prompter;
    std::printf("start\n");
    std::fflush(stdout);
    for (int n = 1;; ++n) {
        LetterTemplate t = Generation(n);
        if (!Show(prompter, SaveTemplate(path, t)))
            return 1;
        std::printf("saved %d\n", n);
        std::fflush(stdout);
    }
}
