// Paradox tables (.DB), as the database import reads them: our own checks
// of the header and the block chain, then pxlib. The reader hands no memo
// file (.MB) to pxlib, so the input is the table alone.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = Fuzz::FreshFolder();
    Fuzz::WriteFile(folder + QStringLiteral("FUZZ.DB"), Fuzz::Bytes(data, size));
    Fuzz::OpenDatabase open(folder);
    Fuzz::ImportTable(open, SourceLocation{SourceType::Paradox5, folder, QStringLiteral("FUZZ.DB")});
    return 0;
}
