// UTF-8 CSV as spreadsheets write it: the parser on the bytes, then the
// import pane's names and preview and the address-book run on the file.
#include "FuzzSupport.h"
#include "Utf8Csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::Bytes(data, size);
    for (const QStringList& row : ParseCsv(bytes))
        for (const QString& name : row)
            ProposedSegmentOf(name);
    const QString folder = Fuzz::FreshFolder();
    const QString path = folder + QStringLiteral("FUZZ.CSV");
    Fuzz::WriteFile(path, bytes);
    Fuzz::OpenDatabase open(folder);
    Fuzz::ImportAddressBook(open, path, AddressBookFormat::Utf8Csv);
    return 0;
}
