// dBASE and FoxPro tables with their memo file, as the database import
// reads them. Input: the table (.DBF), then optionally after kPartSeparator
// the memo file, written both as .DBT and as .FPT (the reader takes the one
// its version asks for).
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = Fuzz::FreshFolder();
    const QList<QByteArray> parts = Fuzz::SplitParts(data, size, 2);
    Fuzz::WriteFile(folder + QStringLiteral("FUZZ.DBF"), parts[0]);
    if (parts.size() > 1) {
        Fuzz::WriteFile(folder + QStringLiteral("FUZZ.DBT"), parts[1]);
        Fuzz::WriteFile(folder + QStringLiteral("FUZZ.FPT"), parts[1]);
    }
    Fuzz::OpenDatabase open(folder);
    Fuzz::ImportTable(open, SourceLocation{SourceType::DBase4, folder, QStringLiteral("FUZZ.DBF")});
    return 0;
}
