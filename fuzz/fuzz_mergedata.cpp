// Merge data (";"-separated lines, ANSI, ASCII or UTF-8), as the import pane
// and the merge-data run read it.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = Fuzz::FreshFolder();
    const QString path = folder + QStringLiteral("FUZZ.DAT");
    Fuzz::WriteFile(path, Fuzz::Bytes(data, size));
    Fuzz::OpenDatabase open(folder);
    Fuzz::ImportMergeData(open, path);
    return 0;
}
