#include "ParadoxFile.h"

#include "AddressRecord.h"
#include "Charset.h"
#include "Database.h"
#include "FieldText.h"
#include "FileHelpers.h"
#include "PasswordPrompt.h"
#include "Prompter.h"
#include "StagedFile.h"
#include "TableExport.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <paradox.h>
}

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <vector>

// Computes the checksum of a password as encrypted tables keep it in their
// header (pxlib exports it without declaring it).
// The same for the decryption of a data block of an encrypted table: each
// 256-byte piece on its own, keyed by the checksum and the block number.
extern "C" long px_passwd_checksum(const char* password);
extern "C" void px_decrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                                    unsigned long blocksize, unsigned long blockno);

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

int Word(const QByteArray& b, qsizetype at)
{
    return int(quint8(b[at])) | (int(quint8(b[at + 1])) << 8);
}

quint32 Long(const QByteArray& b, qsizetype at)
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
    switch (version) {
    case ParadoxVersion::V3:
        return QStringLiteral("Paradox 3.X");
    case ParadoxVersion::V4:
        return QStringLiteral("Paradox 4.X");
    case ParadoxVersion::V5:
        return QStringLiteral("Paradox 5.X");
    }
    return QString();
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

QByteArray BuildParadoxTable(ParadoxVersion version, const QByteArray& tableName,
                             const QList<ParadoxAlphaField>& fields, const QList<QList<QByteArray>>& rows)
{
    const int versionByte = ParadoxVersionByte(version);
    const bool second = HasSecondHeader(versionByte, 2);
    const int n = int(fields.size());
    int recordSize = 0;
    for (const ParadoxAlphaField& f : fields)
        recordSize += f.size;
    const int perBlock = (kBlockSize - kBlockHeader) / recordSize;
    const int records = int(rows.size());
    const int blocks = (records + perBlock - 1) / perBlock;

    QByteArray header(kHeaderSize, '\0');
    PutWord(header, 0x00, recordSize);
    PutWord(header, 0x02, kHeaderSize);
    header[0x04] = char(2);
    header[0x05] = char(kBlockKiB);
    PutLong(header, 0x06, quint32(records));
    PutWord(header, 0x0A, blocks);
    PutWord(header, 0x0C, blocks);
    PutWord(header, 0x0E, blocks > 0 ? 1 : 0);
    PutWord(header, 0x10, blocks);
    PutWord(header, 0x21, n);
    PutWord(header, 0x23, 0);
    PutLong(header, 0x25, second ? 0xFF00FF00u : 0u);
    header[0x39] = char(versionByte);
    PutWord(header, 0x3A, blocks);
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

    QByteArray file = header;
    file.reserve(kHeaderSize + qsizetype(blocks) * kBlockSize);
    for (int b = 0; b < blocks; ++b) {
        QByteArray block(kBlockSize, '\0');
        const int first = b * perBlock;
        const int count = qMin(perBlock, records - first);
        PutWord(block, 0, b + 1 < blocks ? b + 2 : 0);
        PutWord(block, 2, b);
        PutWord(block, 4, (count - 1) * recordSize);
        int pos = kBlockHeader;
        for (int r = first; r < first + count; ++r) {
            for (int c = 0; c < n; ++c) {
                const QByteArray value = c < rows[r].size() ? rows[r][c].left(fields[c].size) : QByteArray();
                block.replace(pos, value.size(), value);
                pos += fields[c].size;
            }
        }
        file += block;
    }
    return file;
}

// ----------------------------------------------------------------------------
// Export
// ----------------------------------------------------------------------------

bool ExportParadox(Database& db, Prompter& prompter, ParadoxVersion version, const QString& target)
{
    if (!BeginTableExport(db, prompter, target))
        return false;
    const auto fail = [&](int err) { return FailTableExport(db, prompter, err); };

    QList<QList<QByteArray>> rows;
    rows.reserve(db.liveCount);
    AddressRecord record;
    for (int position = 1; position <= db.liveCount; ++position) {
        if (!db.ReadAddress(position, record)) {
            const int err = db.dataFile.systemError();
            return fail(err != 0 ? err : EIO);
        }
        QList<QByteArray> row{QByteArray::number(position)};
        for (int seg = 0; seg < kSegmentCount; ++seg)
            row.append(TableValue(record, seg));
        rows.append(row);
    }

    const QByteArray tableName = Ansi::Encode(QFileInfo(target).fileName());
    const QByteArray bytes = BuildParadoxTable(version, tableName, ParadoxExportFields(), rows);

    int err = 0;
    const mode_t mode = ReplacementMode(target);
    StagedFile staged;
    const bool done = staged.createBeside(target, err) && staged.append(bytes, err) && staged.flush(err) &&
                      staged.setMode(mode, err) && staged.renameOver(target, err);
    staged.close();
    if (!done) {
        staged.discard();
        return fail(err);
    }
    EndTableExport(db, prompter);
    return true;
}

// ----------------------------------------------------------------------------
// Reader
// ----------------------------------------------------------------------------

namespace {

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

void QuietHandler(pxdoc_t*, int, const char*, void*) { }
void* Alloc(pxdoc_t*, size_t size, const char*)
{
    return std::calloc(1, size);
}
void* Realloc(pxdoc_t*, void* mem, size_t size, const char*)
{
    return std::realloc(mem, size);
}
void Free(pxdoc_t*, void* mem)
{
    std::free(mem);
}

QString Broken(const QString& reason)
{
    return QStringLiteral("Die Paradox-Tabelle ist beschädigt oder unvollständig:") + kCrLf + reason;
}

} // namespace

struct ParadoxReader::Impl {
    pxdoc_t* doc = nullptr;
    FILE* fp = nullptr; // opened read-only by us: pxlib's own open asks for writing
    bool encrypted = false;
    bool unlocked = false;
    quint32 checksum = 0;
    int versionByte = 0;
    int codePage = 0;
    int records = 0;
    QStringList names;

    ~Impl() { closeDoc(); }
    void closeDoc()
    {
        if (doc) {
            PX_close(doc);
            PX_delete(doc);
            doc = nullptr;
        }
        if (fp) {
            std::fclose(fp);
            fp = nullptr;
        }
    }
};

ParadoxReader::ParadoxReader() = default;
ParadoxReader::~ParadoxReader() = default;

void ParadoxReader::close()
{
    d.reset();
}

bool ParadoxReader::isOpen() const
{
    return d && d->doc && (!d->encrypted || d->unlocked);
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
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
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
    const qint64 blockSize = qint64(blockKiB) * 1024;
    if (qint64(headerSize) + qint64(fileBlocks) * blockSize > fileSize)
        return error_ = Broken(QStringLiteral("Die Datei ist kürzer als ihre Blöcke.")), Status::Failed;
    if (numFields < 1 || numFields > 255)
        return error_ = Broken(QStringLiteral("Die Zahl der Felder ist ungültig.")), Status::Failed;

    const bool second = HasSecondHeader(versionByte, fileType);
    int at = second ? 0x78 : 0x58;
    const int namesAt = at + 2 * numFields + 4 + 4 * numFields + (versionByte >= 12 ? 261 : kTableNameSize);
    if (namesAt > headerSize)
        return error_ = Broken(QStringLiteral("Die Feldbeschreibung passt nicht in den Dateikopf.")), Status::Failed;
    int sum = 0;
    for (int k = 0; k < numFields; ++k) {
        const int type = quint8(head[at + 2 * k]);
        const int size = quint8(head[at + 2 * k + 1]);
        if (type < pxfAlpha || type > pxfNumTypes || size == 0)
            return error_ = Broken(QStringLiteral("Ein Feld hat einen ungültigen Typ.")), Status::Failed;
        sum += size;
    }
    if (sum != recordSize || recordSize == 0 || recordSize > blockSize - kBlockHeader)
        return error_ = Broken(QStringLiteral("Die Satzlänge passt nicht zu den Feldern.")), Status::Failed;
    // Every field name ends inside the header.
    int pos = namesAt;
    for (int k = 0; k < numFields; ++k) {
        const int end = int(head.indexOf('\0', pos));
        if (end < 0 || end >= headerSize)
            return error_ = Broken(QStringLiteral("Die Feldnamen sind unvollständig.")), Status::Failed;
        pos = end + 1;
    }

    const quint32 checksum = second ? Long(head, 0x5C) : Long(head, 0x25);
    // The block chain from the first block: inside the file, no block twice,
    // each block's records inside it.
    qint64 inChain = 0;
    if (fileBlocks > 0) {
        if (firstBlock < 1 || firstBlock > fileBlocks)
            return error_ = Broken(QStringLiteral("Der erste Block liegt außerhalb der Datei.")), Status::Failed;
        std::vector<bool> seen(size_t(fileBlocks) + 1, false);
        int block = firstBlock;
        while (block != 0) {
            if (block > fileBlocks)
                return error_ = Broken(QStringLiteral("Ein Block verweist über das Dateiende hinaus.")), Status::Failed;
            if (seen[size_t(block)])
                return error_ = Broken(QStringLiteral("Die Blockkette enthält eine Schleife.")), Status::Failed;
            seen[size_t(block)] = true;
            const qint64 offset = headerSize + qint64(block - 1) * blockSize;
            // The first 256 bytes hold the block header (encrypted with the
            // rest of the block in a table with a password).
            QByteArray b(256, '\0');
            if (!file.seek(offset) || file.read(b.data(), 256) != 256)
                return error_ = Broken(QStringLiteral("Ein Block kann nicht gelesen werden.")), Status::Failed;
            if (checksum != 0)
                px_decrypt_db_block(reinterpret_cast<unsigned char*>(b.data()),
                                    reinterpret_cast<unsigned char*>(b.data()), checksum, 256, ulong(block));
            const int last = qint16(Word(b, 4));
            if (last >= 0) {
                if (last % recordSize != 0 || last + recordSize > blockSize - kBlockHeader)
                    return error_ = Broken(QStringLiteral("Ein Block enthält ungültige Sätze.")), Status::Failed;
                inChain += last / recordSize + 1;
            }
            block = Word(b, 0);
        }
    } else if (numRecords != 0) {
        return error_ = Broken(QStringLiteral("Die Tabelle hat Sätze, aber keine Blöcke.")), Status::Failed;
    }
    if (qint64(numRecords) > inChain)
        return error_ = Broken(QStringLiteral("Die Zahl der Sätze passt nicht zu den Blöcken.")), Status::Failed;
    file.close();

    auto impl = std::make_unique<Impl>();
    impl->versionByte = versionByte;
    impl->codePage = second ? Word(head, 0x6A) : 0;
    impl->doc = PX_new2(QuietHandler, Alloc, Realloc, Free);
    impl->fp = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!impl->fp || !impl->doc || PX_open_fp(impl->doc, impl->fp) < 0)
        return error_ = Broken(QStringLiteral("Die Tabelle kann nicht gelesen werden.")), Status::Failed;
    impl->records = PX_get_num_records(impl->doc);
    if (impl->records < 0 || impl->records > inChain)
        return error_ = Broken(QStringLiteral("Die Zahl der Sätze passt nicht zu den Blöcken.")), Status::Failed;
    pxfield_t* fields = PX_get_fields(impl->doc);
    const int n = PX_get_num_fields(impl->doc);
    if (!fields || n != numFields)
        return error_ = Broken(QStringLiteral("Die Felder können nicht gelesen werden.")), Status::Failed;
    for (int k = 0; k < n; ++k)
        impl->names << DecodeCodePage(QByteArray(fields[k].px_fname), impl->codePage);

    // The memo file (.MB) is not handed to pxlib: its reader overruns its
    // own stack on memo files of Paradox 5 (the process aborts). A memo
    // field gives the part of its text the record itself holds, where
    // pxlib yields one, else it is missing.

    impl->checksum = quint32(impl->doc->px_head->px_encryption);
    impl->encrypted = impl->checksum != 0;
    d = std::move(impl);
    return d->encrypted ? Status::PasswordNeeded : Status::Ok;
}

bool ParadoxReader::unlock(const QString& password)
{
    if (!d || !d->doc)
        return false;
    if (!d->encrypted)
        return true;
    QByteArray bytes = Ansi::Encode(password);
    const bool right = !bytes.isEmpty() && quint32(px_passwd_checksum(bytes.constData())) == d->checksum;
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

bool ParadoxReader::readRecord(int index, QList<QVariant>& values)
{
    values.clear();
    if (!isOpen() || index < 0 || index >= d->records) {
        error_ = QStringLiteral("Der Satz kann nicht gelesen werden.");
        return false;
    }
    pxval_t** row = PX_retrieve_record(d->doc, index);
    if (!row) {
        error_ = Broken(QStringLiteral("Ein Satz kann nicht gelesen werden."));
        return false;
    }
    const int n = PX_get_num_fields(d->doc);
    pxfield_t* fields = PX_get_fields(d->doc);
    for (int k = 0; k < n; ++k) {
        pxval_t* v = row[k];
        QVariant value;
        if (v && !v->isnull) {
            switch (fields[k].px_ftype) {
            case pxfAlpha:
            case pxfMemoBLOb:
            case pxfFmtMemoBLOb:
                if (v->value.str.val)
                    value = DecodeCodePage(QByteArray(v->value.str.val, qstrnlen(v->value.str.val, v->value.str.len)),
                                           d->codePage);
                break;
            case pxfShort:
            case pxfLong:
            case pxfAutoInc:
                value = QString::number(qlonglong(v->value.lval));
                break;
            case pxfCurrency:
                value = NumberFieldText(v->value.dval, 2);
                break;
            case pxfNumber:
                value = NumberFieldText(v->value.dval, -1);
                break;
            case pxfLogical:
                value = LogicalFieldText(v->value.lval != 0);
                break;
            case pxfDate: {
                int y = 0, m = 0, dd = 0;
                PX_SdnToGregorian(v->value.lval + 1721425, &y, &m, &dd);
                const QDate date(y, m, dd);
                value = date.isValid() ? DateFieldText(date)
                                       : QStringLiteral("%1.%2.%3")
                                             .arg(dd, 2, 10, QLatin1Char('0'))
                                             .arg(m, 2, 10, QLatin1Char('0'))
                                             .arg(y);
                break;
            }
            default:
                break; // other types have no text here: missing
            }
        }
        values.append(value);
    }
    for (int k = 0; k < n; ++k) {
        if (row[k]) {
            if ((row[k]->type == pxfAlpha || row[k]->type == pxfMemoBLOb || row[k]->type == pxfFmtMemoBLOb ||
                 row[k]->type == pxfBLOb || row[k]->type == pxfBCD || row[k]->type == pxfBytes ||
                 row[k]->type == pxfGraphic || row[k]->type == pxfOLE) &&
                row[k]->value.str.val)
                d->doc->free(d->doc, row[k]->value.str.val);
            d->doc->free(d->doc, row[k]);
        }
    }
    d->doc->free(d->doc, row);
    return true;
}

QString AskParadoxPassword(Prompter& prompter)
{
    return AskPassword(prompter);
}
