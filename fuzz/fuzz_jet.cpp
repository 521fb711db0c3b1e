// Access files (.MDB), as the database import reads them through the engine
// registry: the Jet engine's checks of the header and the page structure,
// then libmdb; our own SQLite files through the program's own engine. The
// ordinary tables are listed, and the first few imported.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = Fuzz::FreshFolder();
    const QString path = folder + QStringLiteral("FUZZ.MDB");
    Fuzz::WriteFile(path, Fuzz::Bytes(data, size));
    Fuzz::OpenDatabase open(folder);
    QString passwordPart;
    QStringList tables;
    if (!Show(open.prompter, ListAccessTables(path, AskPasswordThrough(open.prompter), passwordPart,
                                              QStringLiteral("Import"), tables)))
        return 0;
    for (const QString& table : tables.mid(0, 3))
        Fuzz::ImportTable(open, SourceLocation{SourceType::Access, path, table});
    return 0;
}
