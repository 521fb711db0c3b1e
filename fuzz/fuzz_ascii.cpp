// The program's own ASCII format (.DBK, code page 850), as "Vennacor-Format
// (ASCII)" imports it: converted into a new data file that becomes the open
// database, its index built from the records, the addresses shown in turn.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = Fuzz::FreshFolder();
    Fuzz::WriteFile(folder + QStringLiteral("FUZZ.DBK"), Fuzz::Bytes(data, size));
    Fuzz::OpenDatabase open(folder);
    if (!Show(open.db.prompter(), ImportAsciiDatabase(open.db, open.view, folder, QStringLiteral("FUZZ.DBK"),
                                                      AskThrough(open.db.prompter()))))
        return 0;
    Database& db = open.db;
    if (db.entryCount < 0 || db.liveCount < 0 || db.liveCount > db.entryCount ||
        size_t(db.entryCount) >= db.indexTable.size())
        Fuzz::Broken("the index of the imported database does not add up");
    for (int position = 1; position <= db.entryCount && position <= 64; ++position) {
        db.currentPosition = position;
        db.ShowRecord();
    }
    return 0;
}
