/*
 * Converts index entries to and from three bytes, using shifts so the host's byte order does not
 * matter.
 */
#include "IndexEntry.h"

QByteArray EncodeIndexEntries(const std::vector<IndexEntry>& table, int first, int count)
{
    QByteArray out;
    out.reserve(qsizetype(count) * kIndexEntrySize);
    for (int k = first; k < first + count; ++k) {
        const IndexEntry& e = table[size_t(k)];
        // Record 300 becomes the bytes 0x2C and 0x01.
        const auto n = static_cast<std::uint16_t>(e.recordNumber);
        out.append(char(e.status));
        out.append(char(n & 0xFF));
        out.append(char(n >> 8));
    }
    return out;
}

IndexEntry DecodeIndexEntry(const char* bytes)
{
    // Without the unsigned cast, a byte above 0x7F could be sign-extended and spoil the combined
    // number.
    const auto lo = static_cast<unsigned char>(bytes[1]);
    const auto hi = static_cast<unsigned char>(bytes[2]);
    return {static_cast<std::uint8_t>(bytes[0]), static_cast<std::int16_t>(std::uint16_t(lo | hi << 8))};
}
