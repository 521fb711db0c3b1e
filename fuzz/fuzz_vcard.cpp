// vCard files (4.0, 3.0, 2.1): the parser and the segments of every card on
// the bytes, then the address-book run on the file.
#include "FuzzSupport.h"
#include "VCard.h"

#include <QBuffer>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const QList<VCardCard> cards = ParseVCards(bytes);
    for (const VCardCard& card : cards) {
        SegmentsOfCard(card);
        for (const VCardProperty& property : card.properties) {
            VCardText(property.value);
            VCardComponents(property.value);
            property.types();
        }
    }
    // The streaming reader, which reads only the properties a segment takes,
    // gives every card's segments as the whole-file parser does.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    VCardReader reader(buffer);
    std::array<QString, kSegmentCount> segments;
    for (const VCardCard& card : cards)
        if (!reader.next(segments) || segments != SegmentsOfCard(card))
            std::abort();
    if (reader.next(segments))
        std::abort();
    const QString folder = Fuzz::FreshFolder();
    const QString path = folder + QStringLiteral("FUZZ.VCF");
    Fuzz::WriteFile(path, bytes);
    Fuzz::OpenDatabase open(folder);
    Fuzz::ImportAddressBook(open, path, AddressBookFormat::VCard);
    return 0;
}
