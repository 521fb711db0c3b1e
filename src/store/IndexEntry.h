#pragma once
// The index: browse order and deletion marks.
//
// Index file layout (.WID, no header, entry k from 1 at byte 3 × (k − 1)):
//
//   offset  size  meaning
//   0       1     status: 0x20 live, 0xFF marked as deleted
//   1       2     record number, signed 16-bit little-endian, 1-based
//
// The entry count is the file length / 3, rounded to the nearest whole number.
// In memory an emptied slot has status 0 and record number 0; it never
// reaches the file.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

struct IndexEntry {
    static constexpr std::uint8_t kLive = 0x20;
    static constexpr std::uint8_t kDeleted = 0xFF;
    static constexpr std::uint8_t kEmpty = 0x00;

    std::uint8_t status = kEmpty;
    std::int16_t recordNumber = 0;

    static IndexEntry Live(int record) { return {kLive, std::int16_t(record)}; }
    bool isDeleted() const { return status == kDeleted; }
    bool operator==(const IndexEntry&) const = default;
};

constexpr int kIndexEntrySize = 3;

// Entries [first, first + count) in the file layout.
QByteArray EncodeIndexEntries(const std::vector<IndexEntry>& table, int first, int count);
// One entry from its three bytes.
IndexEntry DecodeIndexEntry(const char* bytes);
