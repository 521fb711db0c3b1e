// The letter template store (SERBRIEF.MDB, a database of the program's own
// engine), as the letter window loads it.
#include "FuzzSupport.h"
#include "LetterTemplate.h"
#include "TemplateStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = Fuzz::FreshFolder();
    const QString path = TemplateStorePath(folder);
    Fuzz::WriteFile(path, Fuzz::Bytes(data, size));
    LetterTemplate letter;
    LoadTemplate(path, letter, QStringLiteral("01.02.2024"));
    return 0;
}
