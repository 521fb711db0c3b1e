#include "ParadoxFile.h"

#include "ExchangeFormats.h"
#include "AddressRecord.h"
#include "Charset.h"
#include "Database.h"
#include "FieldText.h"
#include "FileHelpers.h"
#include "PasswordPrompt.h"
#include "Prompter.h"
#include "RuntimeLibrary.h"
#include "StagedFile.h"
#include "TableExport.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {

// pxlib's password routines, loaded the first time an encrypted table is
// opened (RuntimeLibrary.h); no other table needs the library. pxlib
// exports both without declaring them:
//   px_passwd_checksum   the checksum of a password as encrypted tables
//                        keep it in their header
//   px_decrypt_db_block  the decryption of a data block of an encrypted
//                        table: each 256-byte piece on its own, keyed by the
//                        checksum and the block number
constexpr char kPxlibFile[] = "libpx.so.0";

struct PxlibApi {
    long (*passwd_checksum)(const char* password) = nullptr;
    void (*decrypt_db_block)(unsigned char* src, unsigned char* dest, unsigned long encryption, unsigned long blocksize,
                             unsigned long blockno) = nullptr;
    QString reason; // the loader's text when it could not be loaded
    bool loaded() const { return reason.isEmpty(); }
};

const PxlibApi& Pxlib()
{
    static const PxlibApi api = [] {
        RuntimeLibrary library(kPxlibFile);
        PxlibApi a;
        library.bind(a.passwd_checksum, "px_passwd_checksum");
        library.bind(a.decrypt_db_block, "px_decrypt_db_block");
        a.reason = library.reason();
        return a;
    }();
    return api;
}

} // namespace

// Paradox table (.DB), little-endian throughout. Offsets as written by our
// export (file type 2, a table without primary key), and as checked on read.
//
//   offset  size  meaning
//   0x00    2     record size (sum of the field sizes; 455 for the export)
//   0x02    2     header size: the data blocks start here (0x0800)
//   0x04    1     file type: 0 keyed table, 2 table without key
//   0x05    1     block size in KiB (2: 2048-byte blocks)
//   0x06    4     number of records
//   0x0A    2     blocks in use
//   0x0C    2     blocks in the file
//   0x0E    2     first block of the chain (1; 0 with no blocks)
//   0x10    2     last block of the chain
//   0x21    2     number of fields
//   0x23    2     key fields (0)
//   0x25    4     password checksum, versions before 4.x (0: no password);
//                 4.x and later: 0xFF00FF00 and the checksum at 0x5C
//   0x38    1     write protected (0)
//   0x39    1     version: 0x03 3.0, 0x04 3.5, 0x05..0x09 4.x, 0x0A/0x0B 5.x,
//                 0x0C 7.x; we write 0x03, 0x09 and 0x0B
//   0x3A    2     blocks in the file again
//   0x3E    2     0x0F1F
//   0x51    2     (4.x, 5.x) end of the meaningful header bytes
//   0x56    2     (4.x, 5.x) 0x0020
//   4.x and 5.x only, the table's second header part:
//   0x58    2     0x0100 + version byte
//   0x5A    2     0x0100 + version byte
//   0x5C    4     password checksum (0: no password)
//   0x64    2     number of fields + 1
//   0x6A    2     code page (1252: Windows-1252)
//   0x6C    2     0x0101
//   then, at F = 0x58 (3.x) or 0x78 (4.x, 5.x):
//   F       2n    per field: type (0x01 alpha), size in bytes
//   F+2n    4     pointer to the table name (a memory address, 0 here)
//           4n    pointers to the field names (0 here)
//           79    table name, NUL-padded (261 bytes in 7.x)
//           ...   field names, each ended by NUL
//           2n    (4.x, 5.x) field numbers 1..n
//           ...   (4.x, 5.x) sort order name "ascii", ended by NUL
//   rest up to the header size: zero.
//
// Data block k (1..blocks) at header size + (k − 1) × block size:
//   0       2     next block of the chain (0 after the last)
//   2       2     previous block (0 before the first)
//   4       2     offset of the last record in the block:
//                 (records in the block − 1) × record size
//   6       ...   the records, packed; the rest of the block zero.
// An alpha field holds its bytes NUL-padded; all NUL is a blank field.

namespace {

constexpr int kHeaderSize = 0x0800;
constexpr int kBlockKiB = 2;
constexpr int kBlockSize = kBlockKiB * 1024;
constexpr int kBlockHeader = 6;
constexpr int kTableNameSize = 79;
constexpr int kFieldAlpha = 0x01;

void PutWord(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void PutLong(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

int Word(QByteArrayView b, qsizetype at)
{
    return int(quint8(b[at])) | (int(quint8(b[at + 1])) << 8);
}

quint32 Long(QByteArrayView b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

bool HasSecondHeader(int versionByte, int fileType)
{
    return versionByte >= 5 && (fileType == 0 || fileType == 2 || fileType == 3 || fileType == 5);
}

} // namespace

QString ParadoxTypeName(ParadoxVersion version)
{
    return TableTypeName(FormatWriter::Paradox, int(version));
}

int ParadoxVersionByte(ParadoxVersion version)
{
    switch (version) {
    case ParadoxVersion::V3:
        return 0x03;
    case ParadoxVersion::V4:
        return 0x09;
    case ParadoxVersion::V5:
        return 0x0B;
    }
    return 0x03;
}

QString ParadoxExportTarget(const Database& db)
{
    return db.basePath + QStringLiteral(".DB");
}

QList<ParadoxAlphaField> ParadoxExportFields()
{
    QList<ParadoxAlphaField> fields{{QByteArrayLiteral("NUMMER"), 5}};
    for (int seg = 0; seg < kSegmentCount; ++seg) {
        QString name = SegmentCaption(seg).chopped(1).toUpper();
        name.replace(QStringLiteral("ß"), QStringLiteral("SS"));
        fields.append({Ansi::Encode(name), kSegmentWidth});
    }
    return fields;
}

namespace {

// How the records of a table of alpha fields fill its blocks.
struct TableLayout {
    int recordSize = 0;
    int perBlock = 0;
    int records = 0;
    int blocks = 0;
};

TableLayout LayoutOf(const QList<ParadoxAlphaField>& fields, int records)
{
    TableLayout l;
    for (const ParadoxAlphaField& f : fields)
        l.recordSize += f.size;
    l.perBlock = (kBlockSize - kBlockHeader) / l.recordSize;
    l.records = records;
    l.blocks = (records + l.perBlock - 1) / l.perBlock;
    return l;
}

// The header of the table (everything before the first block).
QByteArray TableHeader(ParadoxVersion version, const QByteArray& tableName, const QList<ParadoxAlphaField>& fields,
                       const TableLayout& l)
{
    const int versionByte = ParadoxVersionByte(version);
    const bool second = HasSecondHeader(versionByte, 2);
    const int n = int(fields.size());
    QByteArray header(kHeaderSize, '\0');
    PutWord(header, 0x00, l.recordSize);
    PutWord(header, 0x02, kHeaderSize);
    header[0x04] = char(2);
    header[0x05] = char(kBlockKiB);
    PutLong(header, 0x06, quint32(l.records));
    PutWord(header, 0x0A, l.blocks);
    PutWord(header, 0x0C, l.blocks);
    PutWord(header, 0x0E, l.blocks > 0 ? 1 : 0);
    PutWord(header, 0x10, l.blocks);
    PutWord(header, 0x21, n);
    PutWord(header, 0x23, 0);
    PutLong(header, 0x25, second ? 0xFF00FF00u : 0u);
    header[0x39] = char(versionByte);
    PutWord(header, 0x3A, l.blocks);
    PutWord(header, 0x3E, 0x0F1F);

    int at = 0x58;
    if (second) {
        PutWord(header, 0x56, 0x0020);
        PutWord(header, 0x58, 0x0100 + versionByte);
        PutWord(header, 0x5A, 0x0100 + versionByte);
        PutLong(header, 0x5C, 0);
        PutWord(header, 0x64, n + 1);
        PutWord(header, 0x6A, 1252);
        PutWord(header, 0x6C, 0x0101);
        at = 0x78;
    }
    for (const ParadoxAlphaField& f : fields) {
        header[at++] = char(kFieldAlpha);
        header[at++] = char(f.size);
    }
    at += 4 + 4 * n; // memory pointers, kept zero
    header.replace(at, qMin<qsizetype>(tableName.size(), kTableNameSize - 1), tableName.left(kTableNameSize - 1));
    at += kTableNameSize;
    for (const ParadoxAlphaField& f : fields) {
        header.replace(at, f.name.size(), f.name);
        at += int(f.name.size()) + 1;
    }
    if (second) {
        for (int k = 1; k <= n; ++k, at += 2)
            PutWord(header, at, k);
        const QByteArray sortOrder = QByteArrayLiteral("ascii");
        header.replace(at, sortOrder.size(), sortOrder);
        at += int(sortOrder.size()) + 1;
        PutWord(header, 0x51, at);
    }
    return header;
}

// The data blocks, filled record by record: block() is complete when add()
// says so, and is then handed on before the next record comes.
class BlockBuilder {
public:
    BlockBuilder(const QList<ParadoxAlphaField>& fields, const TableLayout& layout)
        : fields_(fields), layout_(layout), block_(kBlockSize, '\0')
    {
    }
    // Adds the next record (one value per field, cut to the field's size);
    // true when it completes a block.
    bool add(const QList<QByteArray>& row)
    {
        const int index = added_++;
        const int b = index / layout_.perBlock;
        const int slot = index % layout_.perBlock;
        if (slot == 0) {
            const int count = qMin(layout_.perBlock, layout_.records - b * layout_.perBlock);
            block_.fill('\0');
            PutWord(block_, 0, b + 1 < layout_.blocks ? b + 2 : 0);
            PutWord(block_, 2, b);
            PutWord(block_, 4, (count - 1) * layout_.recordSize);
        }
        char* d = block_.data() + kBlockHeader + slot * layout_.recordSize;
        for (qsizetype c = 0; c < fields_.size(); ++c) {
            const int size = fields_[c].size;
            if (c < row.size())
                std::memcpy(d, row[c].constData(), size_t(qMin<qsizetype>(row[c].size(), size)));
            d += size;
        }
        return slot + 1 == layout_.perBlock || added_ == layout_.records;
    }
    const QByteArray& block() const { return block_; }

private:
    const QList<ParadoxAlphaField>& fields_;
    TableLayout layout_;
    QByteArray block_;
    int added_ = 0;
};

} // namespace

QByteArray BuildParadoxTable(ParadoxVersion version, const QByteArray& tableName,
                             const QList<ParadoxAlphaField>& fields, const QList<QList<QByteArray>>& rows)
{
    const TableLayout layout = LayoutOf(fields, int(rows.size()));
    QByteArray file = TableHeader(version, tableName, fields, layout);
    file.reserve(kHeaderSize + qsizetype(layout.blocks) * kBlockSize);
    BlockBuilder blocks(fields, layout);
    for (const QList<QByteArray>& row : rows)
        if (blocks.add(row))
            file += blocks.block();
    return file;
}

// ----------------------------------------------------------------------------
// Export
// ----------------------------------------------------------------------------

// The table is written as it is built: the header, then each block when its
// last record is in, so no more than one block and one address are held.
Outcome ExportParadox(Database& db, ParadoxVersion version, const QString& target)
{
    TableExportFile file(db, target);
    if (Outcome refused = file.open(); !refused)
        return refused;
    const QList<ParadoxAlphaField> fields = ParadoxExportFields();
    const TableLayout layout = LayoutOf(fields, std::max(0, db.liveCount));
    const QByteArray tableName = Ansi::Encode(QFileInfo(target).fileName());
    if (!file.append(TableHeader(version, tableName, fields, layout)))
        return file.failed();

    BlockBuilder blocks(fields, layout);
    AddressRecord record;
    QList<QByteArray> row(1 + kSegmentCount);
    for (int position = 1; position <= layout.records; ++position) {
        if (!db.ReadAddress(position, record)) {
            const int readErr = db.dataFile.systemError();
            return file.fail(readErr != 0 ? readErr : EIO);
        }
        row[0] = QByteArray::number(position);
        for (int seg = 0; seg < kSegmentCount; ++seg)
            row[seg + 1] = TableValue(record, seg);
        if (blocks.add(row) && !file.append(blocks.block()))
            return file.failed();
    }
    return file.commit();
}

// ----------------------------------------------------------------------------
// Reader
// ----------------------------------------------------------------------------
//
// Tables are read by our own code: pxlib trusts the sizes and chains of a
// header (a field's size overruns its own buffers, a chain it walks
// differently from its header spins for ever), so nothing of a foreign file
// reaches it. Only the two password routines (pure functions of a password
// or of a block of the size we give) come from pxlib.
//
// Field descriptors (type, size byte) and how a value is kept in a record;
// all numbers big-endian. A field whose size byte does not match its type is
// refused. "Flipped": the top bit of the first byte is set for values ≥ 0
// (cleared on read); for negative values it is clear and, for the floating
// types, every bit is inverted. All bytes zero is a blank field.
//
//   0x01 alpha       1..255  bytes of the code page, NUL-padded
//   0x02 date        4       flipped long: days from 01.01.0001 (= 1)
//   0x03 short       2       flipped short
//   0x04 long        4       flipped long
//   0x05 money       8       flipped double
//   0x06 number      8       flipped double
//   0x09 logical     1       0x80 false, 0x81 true
//   0x0C memo, 0x0D BLOb, 0x0E formatted memo, 0x0F OLE, 0x10 graphic
//                    10..255 the first (size − 10) bytes of the text, then
//                            offset (4), length (4), modification (2) in the
//                            memo file (.MB)
//   0x14 time        4       flipped long: milliseconds since midnight
//   0x15 timestamp   8       flipped double: milliseconds since 01.01.0001 00:00
//   0x16 autoinc     4       flipped long
//   0x17 BCD         0..32   the size byte is the number of decimals; 17 bytes:
//                            byte 0 bit 7 set for ≥ 0, bits 0..5 the decimals;
//                            then 32 digits, one a nibble (digits inverted,
//                            nibble ^ 0xF, when negative), the last ones the
//                            decimals
//   0x18 bytes       1..255  raw bytes

namespace {

constexpr int kTypeAlpha = 0x01;
constexpr int kTypeDate = 0x02;
constexpr int kTypeShort = 0x03;
constexpr int kTypeLong = 0x04;
constexpr int kTypeMoney = 0x05;
constexpr int kTypeNumber = 0x06;
constexpr int kTypeLogical = 0x09;
constexpr int kTypeMemo = 0x0C;
constexpr int kTypeBlob = 0x0D;
constexpr int kTypeFmtMemo = 0x0E;
constexpr int kTypeOle = 0x0F;
constexpr int kTypeGraphic = 0x10;
constexpr int kTypeTime = 0x14;
constexpr int kTypeTimestamp = 0x15;
constexpr int kTypeAutoInc = 0x16;
constexpr int kTypeBcd = 0x17;
constexpr int kTypeBytes = 0x18;
constexpr int kBcdSize = 17;
constexpr int kBlobPointer = 10;
// The Julian day number of 01.01.0001 less one: a Paradox date counts from 1.
constexpr qint64 kDateEpoch = 1721425;

// The bytes a field takes in a record, 0 when its size byte does not fit
// its type (or the type is unknown).
int StoredSize(int type, int sizeByte)
{
    switch (type) {
    case kTypeAlpha:
    case kTypeBytes:
        return sizeByte >= 1 ? sizeByte : 0;
    case kTypeDate:
    case kTypeLong:
    case kTypeTime:
    case kTypeAutoInc:
        return sizeByte == 4 ? 4 : 0;
    case kTypeShort:
        return sizeByte == 2 ? 2 : 0;
    case kTypeMoney:
    case kTypeNumber:
    case kTypeTimestamp:
        return sizeByte == 8 ? 8 : 0;
    case kTypeLogical:
        return sizeByte == 1 ? 1 : 0;
    case kTypeMemo:
    case kTypeBlob:
    case kTypeFmtMemo:
    case kTypeOle:
    case kTypeGraphic:
        return sizeByte >= kBlobPointer ? sizeByte : 0;
    case kTypeBcd:
        return sizeByte <= 32 ? kBcdSize : 0;
    default:
        return 0;
    }
}

// Decodes bytes of a table's code page; Windows-1252 where the table names
// none (3.x), or one iconv does not know.
QString DecodeCodePage(const QByteArray& bytes, int codePage)
{
    if (codePage <= 0 || codePage == 1252)
        return Ansi::Decode(bytes);
    const QByteArray name = "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open("UTF-8", name.constData());
    if (cd == iconv_t(-1))
        return Ansi::Decode(bytes);
    QByteArray in = bytes;
    QByteArray out(in.size() * 4 + 4, '\0');
    char* ip = in.data();
    size_t il = size_t(in.size());
    char* op = out.data();
    size_t ol = size_t(out.size());
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1))
        return Ansi::Decode(bytes);
    out.truncate(out.size() - qsizetype(ol));
    return QString::fromUtf8(out);
}

bool AllZero(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// A flipped integer of n bytes (2 or 4); false for a blank field.
bool FlippedInteger(const char* p, int n, qint64& value)
{
    if (AllZero(p, n))
        return false;
    quint32 raw = 0;
    for (int i = 0; i < n; ++i)
        raw = (raw << 8) | quint8(p[i]);
    const quint32 top = 1u << (8 * n - 1);
    raw ^= top;
    value = n == 2 ? qint64(qint16(quint16(raw))) : qint64(qint32(raw));
    return true;
}

// A flipped double; false for a blank field.
bool FlippedDouble(const char* p, double& value)
{
    if (AllZero(p, 8))
        return false;
    quint64 raw = 0;
    for (int i = 0; i < 8; ++i)
        raw = (raw << 8) | quint8(p[i]);
    if (raw & (quint64(1) << 63))
        raw &= ~(quint64(1) << 63);
    else
        raw = ~raw;
    std::memcpy(&value, &raw, sizeof value);
    return true;
}

QString ClockText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QVariant DateValue(qint64 days)
{
    const QDate date = QDate::fromJulianDay(days + kDateEpoch);
    return date.isValid() ? QVariant(DateFieldText(date)) : QVariant();
}

// The BCD value as decimal text ("-12,50"), missing when blank or malformed.
QVariant BcdValue(const char* p, int decimals)
{
    const quint8 head = quint8(p[0]);
    if (head == 0 || int(head & 0x3F) != decimals)
        return {};
    const quint8 sign = (head & 0x80) ? 0x0 : 0xF;
    QByteArray digits;
    if (sign)
        digits += '-';
    for (int i = 2; i < 34; ++i) {
        const quint8 nibble = ((i % 2) ? quint8(p[i / 2]) & 0x0F : quint8(p[i / 2]) >> 4) ^ sign;
        if (nibble > 9)
            return {};
        if (i == 34 - decimals)
            digits += '.';
        digits += char('0' + nibble);
    }
    const std::optional<QString> text = DecimalFieldText(digits, decimals);
    return text ? QVariant(*text) : QVariant();
}

QString Broken(const QString& reason)
{
    return QStringLiteral("Die Paradox-Tabelle ist beschädigt oder unvollständig:") + kCrLf + reason;
}

struct FieldLayout {
    int type = 0;
    int sizeByte = 0;
    int size = 0; // bytes in the record
    int offset = 0;
};

// The bytes read at once when blocks are read.
constexpr int kWindowBytes = 256 * 1024;

} // namespace

struct ParadoxReader::Impl {
    QFile file;
    bool encrypted = false;
    bool unlocked = false;
    quint32 checksum = 0;
    int versionByte = 0;
    int codePage = 0;
    // Alpha bytes are Windows-1252 as they stand (the table's code page, or
    // none named).
    bool ansi = false;
    int records = 0;
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    int fileBlocks = 0;
    QStringList names;
    QList<FieldLayout> fields;
    // The chain's blocks in order and the records before each.
    std::vector<int> blocks;
    std::vector<qint64> firstRecord;
    // Blocks are read through a window of consecutive blocks: the chain of
    // a table written in one go runs through them in order, so one read
    // serves many blocks, when the chain is checked and when it is read.
    QByteArray window;
    int windowFirst = 0; // the first block in it; 0: none
    int windowBlocks = 0;
    // An encrypted table: the block in buffer, decrypted.
    int loadedBlock = -1;
    QByteArray buffer;
    // The slot in blocks of the record read last.
    size_t slot = 0;

    // The bytes of block number (1 .. fileBlocks) as the file holds them;
    // nullptr when they cannot be read.
    const char* rawBlock(int number)
    {
        if (number >= windowFirst && number < windowFirst + windowBlocks && windowFirst > 0)
            return window.constData() + qsizetype(number - windowFirst) * blockSize;
        windowFirst = 0;
        windowBlocks = 0;
        const int count = qMin(qMax(1, kWindowBytes / blockSize), fileBlocks - number + 1);
        window.resize(qsizetype(count) * blockSize);
        if (!file.seek(headerSize + qint64(number - 1) * blockSize))
            return nullptr;
        const qint64 got = file.read(window.data(), window.size());
        if (got < blockSize)
            return nullptr;
        windowFirst = number;
        windowBlocks = int(got / blockSize);
        return window.constData();
    }
    // The block decrypted where the table has a password.
    const char* block(int number)
    {
        const char* raw = rawBlock(number);
        if (!raw || checksum == 0)
            return raw;
        if (loadedBlock != number) {
            buffer = QByteArray(raw, blockSize);
            Pxlib().decrypt_db_block(reinterpret_cast<unsigned char*>(buffer.data()),
                                     reinterpret_cast<unsigned char*>(buffer.data()), checksum, ulong(blockSize),
                                     ulong(number));
            loadedBlock = number;
        }
        return buffer.constData();
    }
    // The bytes of record index (checked against records); nullptr when
    // its block cannot be read.
    const char* record(int index)
    {
        // The block that holds it: mostly the one of the record before or
        // the next; else the last one starting at or before it.
        const auto holds = [&](size_t s) {
            return s < blocks.size() && firstRecord[s] <= index &&
                   (s + 1 == blocks.size() || firstRecord[s + 1] > index);
        };
        if (!holds(slot)) {
            if (holds(slot + 1)) {
                ++slot;
            } else {
                const auto next = std::upper_bound(firstRecord.begin(), firstRecord.end(), qint64(index));
                slot = size_t(next - firstRecord.begin()) - 1;
            }
        }
        const char* b = block(blocks[slot]);
        return b ? b + kBlockHeader + (qint64(index) - firstRecord[slot]) * recordSize : nullptr;
    }
};

ParadoxReader::ParadoxReader() = default;
ParadoxReader::~ParadoxReader() = default;

void ParadoxReader::close()
{
    d.reset();
    missingLibrary_.clear();
}

bool ParadoxReader::isOpen() const
{
    return d && (!d->encrypted || d->unlocked);
}

bool ParadoxReader::encrypted() const
{
    return d && d->encrypted;
}

int ParadoxReader::versionByte() const
{
    return d ? d->versionByte : 0;
}

QStringList ParadoxReader::fieldNames() const
{
    return isOpen() ? d->names : QStringList();
}

int ParadoxReader::recordCount() const
{
    return isOpen() ? d->records : 0;
}

ParadoxReader::Status ParadoxReader::open(const QString& path)
{
    close();
    error_.clear();
    auto impl = std::make_unique<Impl>();
    QFile& file = impl->file;
    file.setFileName(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error_ = QStringLiteral("Die Paradox-Tabelle kann nicht geöffnet werden:") + kCrLf +
                 SystemErrorText(errno != 0 ? errno : EIO);
        return Status::Failed;
    }
    const qint64 fileSize = file.size();
    const QByteArray head = file.read(qMin<qint64>(fileSize, 0x10000));
    if (head.size() < 0x58)
        return error_ = Broken(QStringLiteral("Der Dateikopf ist zu kurz.")), Status::Failed;

    const int recordSize = Word(head, 0x00);
    const int headerSize = Word(head, 0x02);
    const int fileType = quint8(head[0x04]);
    const int blockKiB = quint8(head[0x05]);
    const quint32 numRecords = Long(head, 0x06);
    const int fileBlocks = Word(head, 0x0C);
    const int firstBlock = Word(head, 0x0E);
    const int numFields = Word(head, 0x21);
    const int versionByte = quint8(head[0x39]);

    if (versionByte < 3 || versionByte > 12)
        return error_ = Broken(QStringLiteral("Die Version der Tabelle ist unbekannt.")), Status::Failed;
    if (fileType != 0 && fileType != 2)
        return error_ = Broken(QStringLiteral("Die Datei ist keine Paradox-Tabelle.")), Status::Failed;
    if (blockKiB < 1 || blockKiB > 32)
        return error_ = Broken(QStringLiteral("Die Blockgröße ist ungültig.")), Status::Failed;
    if (headerSize < 0x58 || headerSize > head.size())
        return error_ = Broken(QStringLiteral("Die Größe des Dateikopfes ist ungültig.")), Status::Failed;
    const int blockSize = blockKiB * 1024;
    if (qint64(headerSize) + qint64(fileBlocks) * blockSize > fileSize)
        return error_ = Broken(QStringLiteral("Die Datei ist kürzer als ihre Blöcke.")), Status::Failed;
    if (numFields < 1 || numFields > 255)
        return error_ = Broken(QStringLiteral("Die Zahl der Felder ist ungültig.")), Status::Failed;

    const bool second = HasSecondHeader(versionByte, fileType);
    const int at = second ? 0x78 : 0x58;
    const int namesAt = at + 2 * numFields + 4 + 4 * numFields + (versionByte >= 12 ? 261 : kTableNameSize);
    if (namesAt > headerSize)
        return error_ = Broken(QStringLiteral("Die Feldbeschreibung passt nicht in den Dateikopf.")), Status::Failed;
    int sum = 0;
    for (int k = 0; k < numFields; ++k) {
        FieldLayout f;
        f.type = quint8(head[at + 2 * k]);
        f.sizeByte = quint8(head[at + 2 * k + 1]);
        f.size = StoredSize(f.type, f.sizeByte);
        if (f.size == 0)
            return error_ = Broken(QStringLiteral("Ein Feld hat einen ungültigen Typ oder eine ungültige Größe.")),
                   Status::Failed;
        f.offset = sum;
        sum += f.size;
        impl->fields << f;
    }
    if (sum != recordSize || recordSize > blockSize - kBlockHeader)
        return error_ = Broken(QStringLiteral("Die Satzlänge passt nicht zu den Feldern.")), Status::Failed;
    impl->codePage = second ? Word(head, 0x6A) : 0;
    // Every field name ends inside the header.
    int pos = namesAt;
    for (int k = 0; k < numFields; ++k) {
        const int end = int(head.indexOf('\0', pos));
        if (end < 0 || end >= headerSize)
            return error_ = Broken(QStringLiteral("Die Feldnamen sind unvollständig.")), Status::Failed;
        impl->names << DecodeCodePage(head.mid(pos, end - pos), impl->codePage);
        pos = end + 1;
    }

    const quint32 checksum = second ? Long(head, 0x5C) : Long(head, 0x25);
    // Even the block headers of an encrypted table are read through pxlib.
    if (checksum != 0 && !Pxlib().loaded()) {
        missingLibrary_ = QString::fromLatin1(kPxlibFile);
        return error_ = Pxlib().reason, Status::Failed;
    }
    impl->headerSize = headerSize;
    impl->blockSize = blockSize;
    impl->fileBlocks = fileBlocks;
    // The block chain from the first block: inside the file, no block twice,
    // each block's records inside it. It is the chain the records are read
    // from, so what is checked here is what is read.
    qint64 inChain = 0;
    if (fileBlocks > 0) {
        if (firstBlock < 1 || firstBlock > fileBlocks)
            return error_ = Broken(QStringLiteral("Der erste Block liegt außerhalb der Datei.")), Status::Failed;
        std::vector<bool> seen(size_t(fileBlocks) + 1, false);
        unsigned char decrypted[256];
        int block = firstBlock;
        while (block != 0) {
            if (block > fileBlocks)
                return error_ = Broken(QStringLiteral("Ein Block verweist über das Dateiende hinaus.")), Status::Failed;
            if (seen[size_t(block)])
                return error_ = Broken(QStringLiteral("Die Blockkette enthält eine Schleife.")), Status::Failed;
            seen[size_t(block)] = true;
            const char* raw = impl->rawBlock(block);
            if (!raw)
                return error_ = Broken(QStringLiteral("Ein Block kann nicht gelesen werden.")), Status::Failed;
            // The first 256 bytes hold the block header (encrypted with the
            // rest of the block in a table with a password).
            QByteArrayView b(raw, 256);
            if (checksum != 0) {
                std::memcpy(decrypted, raw, sizeof decrypted);
                Pxlib().decrypt_db_block(decrypted, decrypted, checksum, 256, ulong(block));
                b = QByteArrayView(reinterpret_cast<const char*>(decrypted), sizeof decrypted);
            }
            const int last = qint16(Word(b, 4));
            if (last >= 0) {
                if (last % recordSize != 0 || last + recordSize > blockSize - kBlockHeader)
                    return error_ = Broken(QStringLiteral("Ein Block enthält ungültige Sätze.")), Status::Failed;
                impl->blocks.push_back(block);
                impl->firstRecord.push_back(inChain);
                inChain += last / recordSize + 1;
            }
            block = Word(b, 0);
        }
    } else if (numRecords != 0) {
        return error_ = Broken(QStringLiteral("Die Tabelle hat Sätze, aber keine Blöcke.")), Status::Failed;
    }
    if (qint64(numRecords) > inChain)
        return error_ = Broken(QStringLiteral("Die Zahl der Sätze passt nicht zu den Blöcken.")), Status::Failed;

    impl->versionByte = versionByte;
    impl->records = int(numRecords);
    impl->recordSize = recordSize;
    impl->checksum = checksum;
    impl->ansi = impl->codePage <= 0 || impl->codePage == 1252;
    impl->encrypted = checksum != 0;
    // The memo file (.MB) is not read: a memo field gives the part of its
    // text the record itself holds.
    d = std::move(impl);
    return d->encrypted ? Status::PasswordNeeded : Status::Ok;
}

bool ParadoxReader::unlock(const QString& password)
{
    if (!d)
        return false;
    if (!d->encrypted)
        return true;
    QByteArray bytes = Ansi::Encode(password);
    const bool right = !bytes.isEmpty() && quint32(Pxlib().passwd_checksum(bytes.constData())) == d->checksum;
    bytes.fill('\0');
    d->unlocked = d->unlocked || right;
    return right;
}

ParadoxReader::Status ParadoxReader::open(const QString& path, Prompter& prompter)
{
    Status status = open(path);
    while (status == Status::PasswordNeeded) {
        QString answer = AskParadoxPassword(prompter);
        if (answer.isEmpty())
            return status;
        if (unlock(answer))
            status = Status::Ok;
        answer.fill(QLatin1Char('\0'));
    }
    return status;
}

namespace {

// The value of field f kept at p, as the reader gives it.
QVariant FieldValue(const FieldLayout& f, const char* p, int codePage)
{
    qint64 n = 0;
    double x = 0;
    switch (f.type) {
    case kTypeAlpha:
    case kTypeMemo:
    case kTypeFmtMemo: {
        const int length = f.type == kTypeAlpha ? f.size : f.size - kBlobPointer;
        const QByteArray bytes(p, qstrnlen(p, uint(length)));
        if (!bytes.isEmpty())
            return DecodeCodePage(bytes, codePage);
        break;
    }
    case kTypeShort:
    case kTypeLong:
    case kTypeAutoInc:
        if (FlippedInteger(p, f.size, n))
            return QString::number(n);
        break;
    case kTypeMoney:
        if (FlippedDouble(p, x))
            return NumberFieldText(x, 2);
        break;
    case kTypeNumber:
        if (FlippedDouble(p, x))
            return NumberFieldText(x, -1);
        break;
    case kTypeLogical:
        if (quint8(p[0]) & 0x80)
            return LogicalFieldText((quint8(p[0]) & 0x7F) != 0);
        break;
    case kTypeDate:
        if (FlippedInteger(p, 4, n))
            return DateValue(n);
        break;
    case kTypeTime:
        if (FlippedInteger(p, 4, n) && n >= 0 && n < 86400000)
            return ClockText(n);
        break;
    case kTypeTimestamp:
        if (FlippedDouble(p, x) && x >= 0 && x < 1e15) {
            const qint64 ms = qint64(x);
            const QVariant date = DateValue(ms / 86400000);
            if (date.isValid())
                return date.toString() + QLatin1Char(' ') + ClockText(ms % 86400000);
        }
        break;
    case kTypeBcd:
        return BcdValue(p, f.sizeByte);
    default:
        break; // BLOb, OLE, graphic and bytes have no text: missing
    }
    return {};
}

} // namespace

const char* ParadoxReader::recordBytes(int index)
{
    if (!isOpen() || index < 0 || index >= d->records) {
        error_ = QStringLiteral("Der Satz kann nicht gelesen werden.");
        return nullptr;
    }
    const char* record = d->record(index);
    if (!record)
        error_ = Broken(QStringLiteral("Ein Satz kann nicht gelesen werden."));
    return record;
}

bool ParadoxReader::readRecord(int index, QList<QVariant>& values)
{
    values.clear();
    const char* record = recordBytes(index);
    if (!record)
        return false;
    for (const FieldLayout& f : d->fields)
        values.append(FieldValue(f, record + f.offset, d->codePage));
    return true;
}

bool ParadoxReader::readRecord(int index, FieldBytes& values)
{
    values.clear();
    const char* record = recordBytes(index);
    if (!record)
        return false;
    for (const FieldLayout& f : d->fields) {
        const char* p = record + f.offset;
        if (f.type == kTypeAlpha && d->ansi) {
            // Windows-1252 bytes already, up to the first NUL.
            values.append(QByteArrayView(p, qstrnlen(p, uint(f.size))));
        } else {
            const QString text = FieldValue(f, p, d->codePage).toString();
            values.append(QStringView(text));
        }
    }
    return true;
}

QString AskParadoxPassword(Prompter& prompter)
{
    return AskPassword(prompter);
}
