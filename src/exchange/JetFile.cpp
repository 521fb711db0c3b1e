#include "JetFile.h"

#include "JetEngine.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

// A Jet 4 file is a sequence of 4096-byte pages; byte 0 of a page is its
// type: 0x00 the database definition (page 0 only), 0x01 data, 0x02 table
// definition, 0x03/0x04 index pages (not written here), 0x05 usage bitmap.
// Numbers are little endian.
//
// Database definition page (page 0):
//   0x00  4    00 01 00 00
//   0x04  16   "Standard Jet DB" 00
//   0x14  4    version 1 (Jet 4)
//   0x18  128  masked with the fixed stream (JetHeader::FixedMask); inside:
//     0x18  24   six four-byte numbers: 0x0100, 0x0101, 2, 3, 4, 5 (the
//                values every Jet 4 file carries here)
//     0x3C  2    code page 1252 (E4 04)
//     0x3E  4    database key: 0, pages are not encoded
//     0x42  40   the password in UTF-16 LE XOR-ed with the truncated
//                creation date repeated; no password: just the date bytes
//     0x6A  4    AA 21 00 00
//     0x6E  4    sort order 0x0409 (General), version 0
//     0x72  8    creation date, a double (days since 1899-12-30)
//   0x98  8    54 06 00 00 "4.0" 00
//   0xE00 512  256 numbers of two bytes: 0x0101, then 0x0100
//
// Data page:
//   0     1    0x01
//   1     1    0x01
//   2     2    free space
//   4     4    page of the owning table's definition
//   8     4    0
//   12    2    number of rows n
//   14    2·n  offset of each row in the page; rows are stored from the
//              page's end towards its start, row 0 last in the page
//
// Row (every row of a table has all of its columns):
//   2          number of columns
//   …          fixed columns at their offsets (+2), also when missing; a
//              yes/no column takes no room, its value is its null-mask bit
//   …          variable columns in order of their variable index
//   2          end of the variable data (offset from the row start)
//   2·v        offset of each variable column, the last column first
//   2          number of variable columns v
//   ⌈c/8⌉      null mask: bit k (from bit 0 of the first byte) is set when
//              column k has a value (a zero-length text has one)
//
// Long values (memo, OLE) kept inline in the row: a 12-byte header, the
// length with bit 31 set (4), 0 (4), 0 (4), then the bytes.
//
// Table definition page:
//   0     1    0x02
//   1     1    0x01
//   2     2    free space − 8
//   4     4    next definition page (0)
//   8     4    length of the definition, this header included
//   12    4    0x0659
//   16    4    number of rows
//   20    4    next autonumber value (0)
//   24    4    1
//   28    12   0
//   40    1    table type: 0x4E ordinary, 0x53 system
//   41    2    highest column count (no column was ever deleted: the count)
//   43    2    number of variable columns
//   45    2    number of columns
//   47    4    number of indexes i
//   51    4    number of index entries (the same: no index is shared)
//   55    4    row pointer of the used-pages map
//   59    4    row pointer of the free-space map
//   63    12·i per index: 0 (4), the table's row count (4), 0 (4)
//   …     25·c columns:
//         0   1   type
//         1   4   0x0659
//         5   2   column number
//         7   2   variable index (fixed columns: variable columns before it)
//         9   2   column number
//         11  2   sort order 0x0409
//         13  2   0
//         15  1   flags (0x01 fixed, 0x02 updatable, 0x10 system, 0x20 binary)
//         16  1   0x01 for compressed text
//         17  4   0
//         21  2   offset among the fixed columns
//         23  2   length in bytes
//   …     the column names: a two-byte length in bytes and UTF-16 LE
//   …     52·i index entries: 0x0783 (4), ten times a column number (2)
//         and 01 for ascending (FF FF 00 for none), the row pointer of its
//         used-pages map (4), its first page (4), 00 00 00 00 81 00 00 00
//         00 00
//   …     28·i indexes: 0x0659 (4), its number (4), its index entry (4),
//         00, FF FF FF FF, 0 (4), 04 04, its kind (1 primary key, 0 other),
//         0 (4)
//   …     the index names: a two-byte length in bytes and UTF-16 LE
//   …     per long-value column: its number (2), used-pages map (4),
//         free-space map (4)
//   …     FF FF
//
// Usage map row (69 bytes): type 0: 00, the first page it covers (4), a
// bitmap of 64 bytes (bit k, from bit 0 of byte 0: that page + k); type 1:
// 01 and 17 page numbers of usage bitmap pages, the i-th covering pages
// i·32736 … i·32736 + 32735.
//
// Usage bitmap page: 05 01 00 00, then the bitmap.
//
// Index leaf page (one page holds every entry of the small indexes the
// export writes):
//   0     1    0x04
//   1     1    0x01
//   2     2    free space
//   4     4    page of the owning table's definition
//   8     12   previous, next and tail page (0)
//   20    2    length of a prefix the entries share (0: none)
//   0x1B  453  bitmap of where entries end (bit k: offset 0x1E0 + k), the
//              last bit the end of the last entry
//   0x1E0 …    entries, sorted by their bytes: the key, then the row's page
//              in three bytes big endian and its row number
// A key holds per column 7F and the value: a number big endian with its
// sign bit flipped, a text as the codes of the General sort order (letter
// case does not count) followed by 01 00; a missing value is 00 alone.
//
// Property block (the LvProp column of the catalog):
//   "MR2" 00
//   names chunk:  length (4, itself included), 0x0080 (2), per name its
//                 length in bytes (2) and UTF-16 LE
//   value chunk:  length (4), 0x0000 for the object itself / 0x0001 for a
//                 column (2); block header: its length (4, itself
//                 included), name length (2), the column name; then per
//                 property: length (2, itself included), 0 (1), type (1),
//                 name number (2), value length (2), value

namespace Jet4 {
namespace {

void Put16(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian<quint16>(quint16(v), b.data() + at);
}

void Put32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}

void Append16(QByteArray& b, quint32 v)
{
    const char bytes[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    b.append(bytes, 2);
}

void Append32(QByteArray& b, quint32 v)
{
    Append16(b, v & 0xFFFF);
    Append16(b, v >> 16);
}

QByteArray Utf16(QStringView text)
{
    QByteArray b(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        Put16(b, int(i * 2), text[i].unicode());
    return b;
}

// A row number is one byte in a row pointer.
constexpr int kMaxRowsPerPage = 255;
constexpr int kDataPageHeader = 14;

void SetBit(QByteArray& bitmap, int offset, int bit)
{
    bitmap[offset + bit / 8] = char(quint8(bitmap[offset + bit / 8]) | (1u << (bit % 8)));
}

} // namespace

double OleDate(const QDateTime& when)
{
    static const QDate kEpoch(1899, 12, 30);
    const QDateTime local = when.toLocalTime();
    const qint64 days = kEpoch.daysTo(local.date());
    return double(days) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

QByteArray EncodeText(QStringView text, bool compress)
{
    if (compress && text.size() > 2) {
        // A character whose low byte is 00 cannot be written in either mode.
        bool possible = true;
        for (QChar c : text)
            if ((c.unicode() & 0xFF) == 0)
                possible = false;
        if (possible) {
            QByteArray b("\xFF\xFE", 2);
            bool oneByte = true;
            for (QChar c : text) {
                const bool small = c.unicode() <= 0xFF;
                if (small != oneByte) {
                    b.append('\0');
                    oneByte = small;
                }
                if (small) {
                    b.append(char(c.unicode()));
                } else {
                    b.append(char(c.unicode() & 0xFF));
                    b.append(char(c.unicode() >> 8));
                }
            }
            if (b.size() < text.size() * 2)
                return b;
        }
    }
    return Utf16(text);
}

RowLayout::RowLayout(QList<Column> columns) : columns_(std::move(columns))
{
    int variablesBefore = 0;
    for (const Column& c : columns_) {
        if (c.fixed()) {
            fixedOffsets_.append(fixedSize_);
            variableIndexes_.append(variablesBefore);
            if (c.type != ColumnType::Bool)
                fixedSize_ += c.length;
        } else {
            fixedOffsets_.append(0);
            variableIndexes_.append(variableCount_++);
            variablesBefore = variableCount_;
        }
    }
}

QByteArray RowLayout::encode(const QList<Value>& values) const
{
    const int count = int(columns_.size());
    QByteArray row(2 + fixedSize_, '\0');
    Put16(row, 0, quint32(count));
    QByteArray nullMask((count + 7) / 8, '\0');
    QList<int> variableOffsets(variableCount_, 0);

    const auto valueOf = [&](int i) -> const Value& {
        static const Value kMissing;
        return i < values.size() ? values.at(i) : kMissing;
    };
    for (int i = 0; i < count; ++i) {
        const Column& c = columns_.at(i);
        const Value& v = valueOf(i);
        if (!c.fixed())
            continue;
        if (std::holds_alternative<std::monostate>(v))
            continue;
        if (c.type == ColumnType::Bool) {
            if (std::get<bool>(v))
                SetBit(nullMask, 0, i);
            continue;
        }
        SetBit(nullMask, 0, i);
        char* at = row.data() + 2 + fixedOffsets_.at(i);
        switch (c.type) {
        case ColumnType::Byte:
            *at = char(std::get<qint64>(v));
            break;
        case ColumnType::Int:
            qToLittleEndian<qint16>(qint16(std::get<qint64>(v)), at);
            break;
        case ColumnType::Long:
            qToLittleEndian<qint32>(qint32(std::get<qint64>(v)), at);
            break;
        case ColumnType::DateTime:
            qToLittleEndian<double>(OleDate(std::get<QDateTime>(v)), at);
            break;
        default:
            break;
        }
    }
    for (int i = 0; i < count; ++i) {
        const Column& c = columns_.at(i);
        if (c.fixed())
            continue;
        const Value& v = valueOf(i);
        variableOffsets[variableIndexes_.at(i)] = int(row.size());
        if (std::holds_alternative<std::monostate>(v))
            continue;
        SetBit(nullMask, 0, i);
        QByteArray bytes = std::holds_alternative<QString>(v) ? EncodeText(std::get<QString>(v), c.compressedText)
                                                              : std::get<QByteArray>(v);
        if (c.longValue()) {
            QByteArray header(12, '\0');
            Put32(header, 0, quint32(bytes.size()) | 0x80000000u);
            bytes.prepend(header);
        }
        row += bytes;
    }
    if (variableCount_ > 0) {
        Append16(row, quint32(row.size()));
        for (int k = variableCount_ - 1; k >= 0; --k)
            Append16(row, quint32(variableOffsets.at(k)));
        Append16(row, quint32(variableCount_));
    }
    row += nullMask;
    return row;
}

DataPages::Place DataPages::add(const QByteArray& row)
{
    const auto freeSpace = [](const Page& p) {
        return kPageSize - kDataPageHeader - 2 * int(p.offsets.size()) - int(p.rows.size());
    };
    if (pages_.isEmpty() || pages_.last().offsets.size() >= kMaxRowsPerPage ||
        freeSpace(pages_.last()) < int(row.size()) + 2)
        pages_.append(Page{});
    Page& page = pages_.last();
    page.rows.prepend(row);
    page.offsets.append(kPageSize - int(page.rows.size()));
    return {int(pages_.size()) - 1, int(page.offsets.size()) - 1};
}

QByteArray DataPages::bytes() const
{
    QByteArray all;
    all.reserve(qsizetype(pages_.size()) * kPageSize);
    for (const Page& p : pages_) {
        QByteArray page(kPageSize, '\0');
        page[0] = 0x01;
        page[1] = 0x01;
        Put16(page, 2, quint32(kPageSize - kDataPageHeader - 2 * int(p.offsets.size()) - int(p.rows.size())));
        Put32(page, 4, quint32(owner_));
        Put16(page, 12, quint32(p.offsets.size()));
        for (int r = 0; r < p.offsets.size(); ++r)
            Put16(page, kDataPageHeader + 2 * r, quint32(p.offsets.at(r)));
        std::copy(p.rows.begin(), p.rows.end(), page.begin() + (kPageSize - p.rows.size()));
        all += page;
    }
    return all;
}

QByteArray InlineUsageMap(int startPage, const QList<int>& pages)
{
    QByteArray row(kUsageMapRowSize, '\0');
    Put32(row, 1, quint32(startPage));
    for (int p : pages)
        if (p >= startPage && p - startPage < (kUsageMapRowSize - 5) * 8)
            SetBit(row, 5, p - startPage);
    return row;
}

QByteArray ReferenceUsageMap(const QList<int>& bitmapPages)
{
    QByteArray row(kUsageMapRowSize, '\0');
    row[0] = 0x01;
    for (int i = 0; i < bitmapPages.size() && i < (kUsageMapRowSize - 1) / 4; ++i)
        Put32(row, 1 + 4 * i, quint32(bitmapPages.at(i)));
    return row;
}

QByteArray UsageBitmapPage(int bitmapIndex, const QList<int>& pages)
{
    QByteArray page(kPageSize, '\0');
    page[0] = 0x05;
    page[1] = 0x01;
    const int first = bitmapIndex * kPagesPerBitmapPage;
    for (int p : pages)
        if (p >= first && p - first < kPagesPerBitmapPage)
            SetBit(page, 4, p - first);
    return page;
}

QByteArray TableDefinitionPage(const TableDefinition& table)
{
    constexpr int kColumnEntry = 25;
    const RowLayout layout(table.columns);
    const int count = int(table.columns.size());

    QByteArray page(63, '\0');
    page[0] = 0x02;
    page[1] = 0x01;
    Put32(page, 12, kDefinitionMark);
    Put32(page, 16, quint32(table.rows));
    page[24] = 0x01;
    page[40] = char(table.system ? 0x53 : 0x4E);
    Put16(page, 41, quint32(count));
    Put16(page, 43, quint32(layout.variableCount()));
    Put16(page, 45, quint32(count));
    Put32(page, 47, quint32(table.indexes.size()));
    Put32(page, 51, quint32(table.indexes.size()));
    Put32(page, 55, table.usedMap);
    Put32(page, 59, table.freeMap);
    for (qsizetype i = 0; i < table.indexes.size(); ++i) {
        Append32(page, 0);
        Append32(page, quint32(table.rows));
        Append32(page, 0);
    }

    for (int i = 0; i < count; ++i) {
        const Column& c = table.columns.at(i);
        QByteArray e(kColumnEntry, '\0');
        e[0] = char(c.type);
        Put32(e, 1, kDefinitionMark);
        Put16(e, 5, quint32(i));
        Put16(e, 7, quint32(layout.variableIndex(i)));
        Put16(e, 9, quint32(i));
        Put16(e, 11, 0x0409);
        e[15] = char(c.flags);
        e[16] = char(c.compressedText ? 0x01 : 0x00);
        Put16(e, 21, quint32(layout.fixedOffset(i)));
        Put16(e, 23, quint32(c.length));
        page += e;
    }
    for (const Column& c : table.columns) {
        const QByteArray name = Utf16(c.name);
        Append16(page, quint32(name.size()));
        page += name;
    }
    for (const IndexDefinition& index : table.indexes) {
        Append32(page, 0x0783);
        for (int k = 0; k < 10; ++k) {
            Append16(page, k < index.columns.size() ? quint32(index.columns.at(k)) : 0xFFFF);
            page.append(k < index.columns.size() ? '\x01' : '\x00');
        }
        Append32(page, index.usedMap);
        Append32(page, quint32(index.leafPage));
        page.append(QByteArray("\x00\x00\x00\x00\x81\x00\x00\x00\x00\x00", 10));
    }
    for (qsizetype i = 0; i < table.indexes.size(); ++i) {
        Append32(page, kDefinitionMark);
        Append32(page, quint32(i));
        Append32(page, quint32(i));
        page.append('\0');
        Append32(page, 0xFFFFFFFF);
        Append32(page, 0);
        page.append("\x04\x04", 2);
        page.append(table.indexes.at(i).primary ? '\x01' : '\x00');
        Append32(page, 0);
    }
    for (const IndexDefinition& index : table.indexes) {
        const QByteArray name = Utf16(index.name);
        Append16(page, quint32(name.size()));
        page += name;
    }
    for (const LongValueMaps& m : table.longValueMaps) {
        Append16(page, quint32(m.column));
        Append32(page, m.usedMap);
        Append32(page, m.freeMap);
    }
    Append16(page, 0xFFFF);
    if (page.size() > kPageSize)
        return {};
    Put32(page, 8, quint32(page.size()));
    Put16(page, 2, quint32(kPageSize - 8 - page.size()));
    page.append(kPageSize - page.size(), '\0');
    return page;
}

namespace {

// The General sort order's codes of the letters (either case) in the names
// of the catalog's objects and of the tables the export writes.
char GeneralSortCode(QChar c)
{
    static const char kCodes[26] = {
        0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x00, 0x5E, 0x60, // a..m
        0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x00, 0x00, 0x00, 0x76, 0x00, // n..z
    };
    const char16_t u = c.toLower().unicode();
    return u >= u'a' && u <= u'z' ? kCodes[u - u'a'] : 0;
}

void AppendBigEndian(QByteArray& b, quint32 v, int bytes)
{
    for (int k = bytes - 1; k >= 0; --k)
        b.append(char((v >> (8 * k)) & 0xFF));
}

constexpr int kLeafMaskOffset = 0x1B;
constexpr int kLeafEntriesOffset = 0x1E0;

} // namespace

QByteArray IndexKey(const QList<Column>& columns, const IndexDefinition& index, const QList<Value>& row)
{
    QByteArray key;
    for (int c : index.columns) {
        const Value& v = c < row.size() ? row.at(c) : Value{};
        if (std::holds_alternative<std::monostate>(v)) {
            key.append('\0');
            continue;
        }
        key.append('\x7F');
        switch (columns.at(c).type) {
        case ColumnType::Long:
            AppendBigEndian(key, quint32(qint32(std::get<qint64>(v))) ^ 0x80000000u, 4);
            break;
        case ColumnType::Int:
            AppendBigEndian(key, quint32(quint16(qint16(std::get<qint64>(v)))) ^ 0x8000u, 2);
            break;
        case ColumnType::Byte:
            key.append(char(std::get<qint64>(v)));
            break;
        case ColumnType::Text:
            for (QChar ch : std::get<QString>(v)) {
                const char code = GeneralSortCode(ch);
                Q_ASSERT(code != 0); // only the names the export writes are keys
                key.append(code);
            }
            key.append("\x01\x00", 2);
            break;
        default:
            Q_ASSERT(false);
            break;
        }
    }
    return key;
}

QByteArray IndexEntry(const QByteArray& key, int page, int row)
{
    QByteArray entry = key;
    AppendBigEndian(entry, quint32(page), 3);
    entry.append(char(row));
    return entry;
}

QByteArray IndexLeafPage(int owner, QList<QByteArray> entries)
{
    std::sort(entries.begin(), entries.end());
    QByteArray page(kPageSize, '\0');
    page[0] = 0x04;
    page[1] = 0x01;
    Put32(page, 4, quint32(owner));
    int at = 0;
    for (const QByteArray& e : entries) {
        if (kLeafEntriesOffset + at + e.size() > kPageSize)
            return {};
        std::copy(e.begin(), e.end(), page.begin() + kLeafEntriesOffset + at);
        at += int(e.size());
        SetBit(page, kLeafMaskOffset, at);
    }
    Put16(page, 2, quint32(kPageSize - kLeafEntriesOffset - at));
    return page;
}

QByteArray DatabaseDefinitionPage(const QDateTime& created)
{
    QByteArray page(kPageSize, '\0');
    const QByteArray signature = JetHeader::Signature();
    std::copy(signature.begin(), signature.end(), page.begin());
    page[JetHeader::VersionOffset] = 0x01;
    Put32(page, 0x18, 0x0100);
    for (int k = 1; k <= 5; ++k)
        Put32(page, 0x18 + 4 * k, quint32(k == 1 ? 0x0101 : k));
    Put16(page, 0x3C, 1252);
    Put32(page, 0x6A, 0x21AA);
    Put32(page, 0x6E, 0x0409);
    qToLittleEndian<double>(OleDate(created), page.data() + JetHeader::CreationDateOffset);
    // No password: the stored bytes are the date mask itself.
    const QByteArray mask = JetHeader::DateMask(page);
    for (int i = 0; i < 40; ++i)
        page[JetHeader::PasswordOffset + i] = mask.at(i % 4);
    Put32(page, 0x98, 0x0654);
    std::copy_n("4.0", 3, page.begin() + 0x9C);
    Put16(page, 0xE00, 0x0101);
    for (int i = 1; i < 256; ++i)
        Put16(page, 0xE00 + 2 * i, 0x0100);
    JetHeader::ToggleFixedMask(page);
    return page;
}

void PropertyBlock::add(const QString& owner, const QString& name, ColumnType type, const QByteArray& value)
{
    qsizetype n = names_.indexOf(name);
    if (n < 0) {
        n = names_.size();
        names_.append(name);
    }
    auto it = std::find_if(owners_.begin(), owners_.end(), [&](const auto& o) { return o.first == owner; });
    if (it == owners_.end()) {
        owners_.append({owner, {}});
        it = owners_.end() - 1;
    }
    it->second.append({int(n), type, value});
}

QByteArray PropertyBlock::bytes() const
{
    QByteArray out("MR2\0", 4);
    QByteArray names;
    for (const QString& n : names_) {
        const QByteArray b = Utf16(n);
        Append16(names, quint32(b.size()));
        names += b;
    }
    Append32(out, quint32(6 + names.size()));
    Append16(out, 0x0080);
    out += names;
    for (const auto& [owner, properties] : owners_) {
        const QByteArray ownerName = Utf16(owner);
        QByteArray chunk;
        Append32(chunk, quint32(6 + ownerName.size()));
        Append16(chunk, quint32(ownerName.size()));
        chunk += ownerName;
        for (const Property& p : properties) {
            Append16(chunk, quint32(8 + p.value.size()));
            chunk.append('\0');
            chunk.append(char(p.type));
            Append16(chunk, quint32(p.name));
            Append16(chunk, quint32(p.value.size()));
            chunk += p.value;
        }
        Append32(out, quint32(6 + chunk.size()));
        Append16(out, owner.isEmpty() ? 0x0000 : 0x0001);
        out += chunk;
    }
    return out;
}

} // namespace Jet4
