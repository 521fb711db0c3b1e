// vCard files (4.0, 3.0, 2.1): the parser and the segments of every card on
// the bytes, then the address-book run on the file.
#include "Charset.h"
#include "FuzzSupport.h"
#include "ImportRun.h"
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
    // gives every card's segments as the whole-file parser does; where it
    // takes the values straight to Windows-1252, the same text and the same
    // stored record and log mark as when it reads them as text.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QByteArray copy = bytes;
    QBuffer textBuffer(&copy);
    textBuffer.open(QIODevice::ReadOnly);
    VCardReader reader(buffer);
    VCardReader textReader(textBuffer, VCardDecoding::Text);
    VCardSegments read, text;
    QByteArray stored(kRecordSize, 'x'), storedText(kRecordSize, 'y');
    QByteArray whole; // every card's record and log mark
    for (const VCardCard& card : cards) {
        if (!reader.next(read) || !textReader.next(text) || text.ansi || text.text != SegmentsOfCard(card))
            std::abort();
        if (read.ansi)
            for (int k = 0; k < kSegmentCount; ++k)
                if (Ansi::Decode(read.bytes[size_t(k)]) != text.text[size_t(k)])
                    std::abort();
        if (!read.ansi && read.text != text.text)
            std::abort();
        const bool marked = StoredRecord(read, stored.data());
        if (marked != StoredRecord(text, storedText.data()) || stored != storedText)
            std::abort();
        whole += stored + char(marked);
    }
    if (reader.next(read) || textReader.next(text))
        std::abort();
    // Read in two parts, the second from a card's start on (as the import
    // reads a large file): the same records, in the same order.
    QByteArray partsCopy = bytes;
    QBuffer partsBuffer(&partsCopy);
    partsBuffer.open(QIODevice::ReadOnly);
    const qint64 split = VCardReader::CardStartNear(partsBuffer, size > 0 ? qint64(size) * data[0] / 256 : 0);
    if (split >= 0) {
        QByteArray parts;
        for (const qint64 at : {qint64(0), split}) {
            if (!partsBuffer.seek(at))
                std::abort();
            VCardReader part(partsBuffer, VCardDecoding::Bytes, at == 0 ? split : -1);
            while (part.next(read)) {
                const bool marked = StoredRecord(read, stored.data());
                parts += stored + char(marked);
            }
        }
        if (parts != whole)
            std::abort();
    }
    // The writer on the input's first 450 bytes as a stored record: one
    // card that the parser reads back, its physical lines at most 75 octets
    // of whole UTF-8 each.
    if (bytes.size() >= kRecordSize) {
        QByteArray card;
        AppendVCard(card, RecordView(bytes.constData()), size % 2 ? VCardVersion::V30 : VCardVersion::V40);
        if (ParseVCards(card).size() != 1 || !card.endsWith("END:VCARD\r\n"))
            std::abort();
        for (const QByteArray& line : card.split('\n')) {
            const QByteArrayView physical = QByteArrayView(line).chopped(line.isEmpty() ? 0 : 1);
            if (physical.size() > 75 || !physical.isValidUtf8() || (!line.isEmpty() && !line.endsWith('\r')))
                std::abort();
        }
    }
    const QString folder = Fuzz::FreshFolder();
    const QString path = folder + QStringLiteral("FUZZ.VCF");
    Fuzz::WriteFile(path, bytes);
    Fuzz::OpenDatabase open(folder);
    Fuzz::ImportAddressBook(open, path, AddressBookFormat::VCard);
    return 0;
}
