// vCard files (4.0, 3.0, 2.1): the parser and the segments of every card on
// the bytes, then the address-book run on the file.
#include "FuzzSupport.h"
#include "VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::Bytes(data, size);
    for (const VCardCard& card : ParseVCards(bytes)) {
        SegmentsOfCard(card);
        for (const VCardProperty& property : card.properties) {
            VCardText(property.value);
            VCardComponents(property.value);
            property.types();
        }
    }
    const QString folder = Fuzz::FreshFolder();
    const QString path = folder + QStringLiteral("FUZZ.VCF");
    Fuzz::WriteFile(path, bytes);
    Fuzz::OpenDatabase open(folder);
    Fuzz::ImportAddressBook(open, path, AddressBookFormat::VCard);
    return 0;
}
