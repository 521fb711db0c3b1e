#include "DbfFile.h"

#include "ExchangeFormats.h"
#include "AddressRecord.h"
#include "Charset.h"
#include "Database.h"
#include "FieldText.h"
#include "FileHelpers.h"
#include "Prompter.h"
#include "StagedFile.h"
#include "TableExport.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

// dBASE / FoxPro table file (.DBF), all numbers little-endian:
//
//   offset  size  meaning
//   0       1     version: 0x03 dBASE III/IV/5.0 and FoxPro 2.x without memo,
//                 0x83 dBASE III with memo, 0x8B dBASE IV with memo,
//                 0xF5 FoxPro 2.x with memo, 0x30/0x31/0x32 Visual FoxPro
//   1       3     date of the last update: year − 1900, month, day
//   4       4     number of records
//   8       2     header length: where the first record starts
//   10      2     record length, the deletion flag included
//   12      16    reserved (zero)
//   28      1     table flags (Visual FoxPro: 0x02 memo file, 0x01 index)
//   29      1     language driver / code page mark
//   30      2     reserved (zero)
//   32      32·n  field descriptors, then 0x0D
//   (VFP)   263   backlink to a database container (zeros: free table)
//
// Field descriptor (32 bytes):
//
//   0       11    name, ASCII, NUL-padded
//   11      1     type: 'C' character, 'M' memo, 'N' numeric, 'D' date, 'L'
//                 logical, 'F' float, 'I' integer, '0' the hidden _NullFlags …
//   12      4     FoxPro: the field's place in the record; dBASE: zero
//   16      1     length in bytes
//   17      1     decimals
//   18      1     Visual FoxPro field flags: 0x01 system (hidden), 0x02 may be
//                 null, 0x04 binary
//   19      13    reserved (zero)
//
// Records: one byte deletion flag (' ' live, '*' deleted), then the fields in
// order, character fields padded with blanks. After the last record 0x1A.
// An empty character value is a field of blanks.
//
// Visual FoxPro _NullFlags: a hidden field whose bits, counted from bit 0 of
// its first byte, go to the fields in order: a varchar/varbinary field ('V',
// 'Q') takes one bit for its length, then every field that may be null takes
// one; a set null bit marks the value missing.
//
// Memo files (same base name): the memo field holds a block number, as ten
// ASCII digits (blank: no memo) or, 4 bytes long in Visual FoxPro, binary.
//
//   .DBT dBASE III  block size 512; offset 0: next free block; the text runs
//                   from the block's start to 0x1A
//   .DBT dBASE IV   offset 20: block size (2 bytes); a block starts with
//                   FF FF 08 00 and the length (4 bytes) including these 8
//   .FPT FoxPro     big-endian: offset 0 next free block (4), offset 6 block
//                   size (2); a block starts with its type (4: 1 text) and the
//                   length of the data that follows (4)
// Of a memo at most its first 1024 bytes are read.

namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kBacklinkSize = 263;
constexpr int kNumberWidth = 5;
constexpr int kColumnWidth = 30;
constexpr char kTerminator = '\x0D';
constexpr char kEndOfFile = '\x1A';
// The most of a memo that is read (see DbfReader::memoText).
constexpr qint64 kMemoReadLimit = 1024;
// dBASE and FoxPro allow at most 255 fields.
constexpr int kMaxFields = 255;

const DbfVariantInfo kInfo[] = {
    // dBASE numbers its language drivers; 0x58 is the Western European
    // Windows ANSI driver (code page 1252).
    {0x03, 0x58, false, false}, // dBASE III
    {0x03, 0x58, false, false}, // dBASE IV
    {0x03, 0x58, false, false}, // dBASE 5.0
    // FoxPro marks code pages; 0x03 is Windows ANSI (1252).
    {0x03, 0x03, false, true}, // FoxPro 2.0
    {0x03, 0x03, false, true}, // FoxPro 2.5
    {0x03, 0x03, false, true}, // FoxPro 2.6
    {0x30, 0x03, true, true}, // FoxPro 3.0
};

void PutLe16(char* at, quint32 v)
{
    at[0] = char(v & 0xFF);
    at[1] = char((v >> 8) & 0xFF);
}

void PutLe32(char* at, quint32 v)
{
    PutLe16(at, v & 0xFFFF);
    PutLe16(at + 2, v >> 16);
}

quint32 Le16(const char* at)
{
    return quint32(quint8(at[0])) | quint32(quint8(at[1])) << 8;
}

quint32 Le32(const char* at)
{
    return Le16(at) | Le16(at + 2) << 16;
}

quint32 Be32(const char* at)
{
    return quint32(quint8(at[0])) << 24 | quint32(quint8(at[1])) << 16 | quint32(quint8(at[2])) << 8 |
           quint32(quint8(at[3]));
}

struct Column {
    QByteArray name;
    int width;
};

QList<Column> ExportColumns()
{
    QList<Column> columns{{QByteArrayLiteral("NUMMER"), kNumberWidth}};
    for (int seg = 0; seg < kSegmentCount; ++seg) {
        QString name = SegmentCaption(seg).chopped(1).toUpper(); // without the colon
        name.replace(QChar(0x00DF), QStringLiteral("SS")); // toUpper keeps "ß"
        columns.append({name.toLatin1(), kColumnWidth});
    }
    return columns;
}

// Header, field descriptors, terminator (and backlink) of an export table.
QByteArray ExportHeader(const DbfVariantInfo& info, const QList<Column>& columns, int records, QDate today)
{
    const int headerLength = kHeaderSize + kDescriptorSize * int(columns.size()) + 1 +
                             (info.backlink ? kBacklinkSize : 0);
    int recordLength = 1;
    for (const Column& c : columns)
        recordLength += c.width;

    QByteArray h(headerLength, '\0');
    char* p = h.data();
    p[0] = char(info.version);
    p[1] = char(today.year() - 1900);
    p[2] = char(today.month());
    p[3] = char(today.day());
    PutLe32(p + 4, quint32(records));
    PutLe16(p + 8, quint32(headerLength));
    PutLe16(p + 10, quint32(recordLength));
    p[29] = char(info.languageDriver);

    int offset = 1;
    char* d = p + kHeaderSize;
    for (const Column& c : columns) {
        std::memcpy(d, c.name.constData(), size_t(std::min<qsizetype>(c.name.size(), 10)));
        d[11] = 'C';
        if (info.fieldOffsets)
            PutLe32(d + 12, quint32(offset));
        d[16] = char(c.width);
        offset += c.width;
        d += kDescriptorSize;
    }
    *d = kTerminator;
    return h;
}

// A field's bytes: the value padded with blanks to the field's width.
void PutValue(QByteArray& record, QByteArrayView value, int width)
{
    const qsizetype n = std::min<qsizetype>(value.size(), width);
    record += value.first(n);
    record.append(width - n, ' ');
}

// The language drivers and code page marks of the DOS code pages 437 and 850
// (their letters agree); every other mark is read as Windows-1252.
bool IsDosCodePage(quint8 mark)
{
    switch (mark) {
    case 0x01:
    case 0x02:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
    case 0x37:
        return true;
    default:
        return false;
    }
}

bool KnownVersion(quint8 v)
{
    switch (v) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x7B:
    case 0x83:
    case 0x8B:
    case 0x8E:
    case 0xCB:
    case 0xF5:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

bool IsVisualFoxPro(quint8 v)
{
    return v == 0x30 || v == 0x31 || v == 0x32;
}

} // namespace

const DbfVariantInfo& DbfVariantOf(DbfVariant variant)
{
    return kInfo[int(variant) - int(DbfVariant::DBase3)];
}

QString DbfTypeName(DbfVariant variant)
{
    return TableTypeName(FormatWriter::Dbf, int(variant));
}

QString DbfExportTarget(const Database& db)
{
    return db.basePath + QStringLiteral(".DBF");
}

QStringList DbfExportColumnNames()
{
    QStringList names;
    for (const Column& c : ExportColumns())
        names << QString::fromLatin1(c.name);
    return names;
}

Outcome ExportDbf(Database& db, DbfVariant variant, const QString& target)
{
    TableExportFile file(db, target);
    if (Outcome refused = file.open(); !refused)
        return refused;

    const QList<Column> columns = ExportColumns();
    const int rows = std::max(0, db.liveCount);
    if (!file.append(ExportHeader(DbfVariantOf(variant), columns, rows, QDate::currentDate())))
        return file.failed();

    AddressRecord address;
    QByteArray record;
    for (int position = 1; position <= rows; ++position) {
        if (!db.ReadAddress(position, address))
            return file.fail(db.dataFile.systemError());
        record.clear();
        record += ' ';
        PutValue(record, QByteArray::number(position), kNumberWidth);
        for (int seg = 0; seg < kSegmentCount; ++seg)
            PutValue(record, TableValue(address, seg), kColumnWidth);
        if (!file.append(record))
            return file.failed();
    }
    if (!file.append(QByteArray(1, kEndOfFile)))
        return file.failed();
    return file.commit();
}

Outcome ExportDbf(Database& db, DbfVariant variant)
{
    return ExportDbf(db, variant, DbfExportTarget(db));
}

// ----------------------------------------------------------------------------
// Reading
// ----------------------------------------------------------------------------

QStringList DbfReader::fieldNames() const
{
    QStringList names;
    for (const DbfField& f : fields_)
        names << f.name;
    return names;
}

void DbfReader::close()
{
    file_.close();
    memo_.close();
    fields_.clear();
    recordCount_ = 0;
    recordIndex_ = 0;
    memoKind_ = MemoKind::None;
}

bool DbfReader::fail(const QString& detail)
{
    error_ = QStringLiteral("Die Tabelle ") + path_ + kCrLf + detail;
    close();
    return false;
}

QString DbfReader::decode(QByteArrayView bytes) const
{
    return Ansi::Decode(dosCodePage_ ? QByteArrayView(OemToAnsi(bytes)) : bytes);
}

bool DbfReader::open(const QString& path)
{
    close();
    error_.clear();
    path_ = path;
    nullFlagsOffset_ = -1;
    nullFlagsLength_ = 0;
    countClamped_ = false;

    file_.setFileName(path);
    errno = 0;
    if (!file_.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("kann nicht gelesen werden: ") + SystemErrorText(errno != 0 ? errno : EIO));
    const qint64 size = file_.size();

    const QByteArray head = file_.read(kHeaderSize);
    if (head.size() < kHeaderSize || !KnownVersion(quint8(head[0])))
        return fail(QStringLiteral("ist keine dBASE- oder FoxPro-Tabelle."));
    version_ = quint8(head[0]);
    languageDriver_ = quint8(head[29]);
    dosCodePage_ = IsDosCodePage(languageDriver_);
    const quint32 declaredCount = Le32(head.constData() + 4);
    headerLength_ = Le16(head.constData() + 8);
    recordLength_ = int(Le16(head.constData() + 10));

    // The descriptors run up to the terminator, wherever the header length
    // says they end.
    const QByteArray descriptors = file_.read(qint64(kDescriptorSize) * (kMaxFields + 1) + 1);
    qsizetype at = 0;
    int nullBits = 0;
    int offset = 1;
    while (true) {
        if (at >= descriptors.size())
            return fail(QStringLiteral("ist beschädigt: die Feldbeschreibungen haben keinen Abschluss."));
        if (descriptors[at] == kTerminator)
            break;
        if (at + kDescriptorSize > descriptors.size())
            return fail(QStringLiteral("ist beschädigt: die Feldbeschreibungen haben keinen Abschluss."));
        const char* d = descriptors.constData() + at;
        DbfField f;
        const qsizetype nameLength = qsizetype(strnlen(d, 11));
        f.name = QString::fromLatin1(d, nameLength).trimmed();
        f.type = char(QChar::fromLatin1(d[11]).toUpper().toLatin1());
        f.length = quint8(d[16]);
        f.decimals = quint8(d[17]);
        f.offset = offset;
        const quint8 flags = quint8(d[18]);
        if (f.length == 0)
            return fail(QStringLiteral("ist beschädigt: das Feld ") + f.name + QStringLiteral(" hat die Länge 0."));
        offset += f.length;
        if (IsVisualFoxPro(version_)) {
            if (f.type == 'V' || f.type == 'Q')
                ++nullBits;
            if (f.type == '0' || f.name.compare(QStringLiteral("_NullFlags"), Qt::CaseInsensitive) == 0) {
                nullFlagsOffset_ = f.offset;
                nullFlagsLength_ = f.length;
                at += kDescriptorSize;
                continue;
            }
            if (flags & 0x02)
                f.nullBit = nullBits++;
            if (flags & 0x01) { // other system fields stay hidden too
                at += kDescriptorSize;
                continue;
            }
        }
        fields_.append(f);
        at += kDescriptorSize;
    }
    const qint64 descriptorEnd = kHeaderSize + at + 1;
    if (fields_.isEmpty() && nullFlagsOffset_ < 0)
        return fail(QStringLiteral("ist beschädigt: sie hat keine Felder."));
    if (recordLength_ < offset)
        return fail(QStringLiteral("ist beschädigt: die Satzlänge passt nicht zu den Feldern."));
    if (nullFlagsOffset_ >= 0 && nullFlagsLength_ * 8 < nullBits)
        return fail(QStringLiteral("ist beschädigt: die Null-Markierungen sind zu kurz."));
    if (headerLength_ < descriptorEnd)
        return fail(QStringLiteral("ist beschädigt: die Sätze beginnen vor dem Ende der Feldbeschreibungen."));
    if (headerLength_ > size)
        return fail(QStringLiteral("ist beschädigt: die Kopflänge zeigt hinter das Dateiende."));

    const qint64 fits = (size - headerLength_) / recordLength_;
    recordCount_ = int(std::min<qint64>(declaredCount, fits));
    countClamped_ = qint64(declaredCount) > fits;
    declaredCount_ = qint64(declaredCount);

    bool hasMemo = false;
    for (const DbfField& f : fields_)
        hasMemo = hasMemo || f.type == 'M' || f.type == 'G' || f.type == 'P';
    if (hasMemo && !openMemo(path))
        return false;
    if (!file_.seek(headerLength_))
        return fail(QStringLiteral("kann nicht gelesen werden: ") + SystemErrorText(EIO));
    return true;
}

// The memo file beside the table: the same base name with .DBT (dBASE) or
// .FPT (FoxPro), found without regard to letter case.
bool DbfReader::openMemo(const QString& path)
{
    const bool fox = version_ == 0xF5 || version_ == 0xFB || IsVisualFoxPro(version_);
    const QFileInfo table(path);
    const QString wanted = table.completeBaseName() + (fox ? QStringLiteral(".FPT") : QStringLiteral(".DBT"));
    QString found;
    const QStringList entries = table.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(wanted, Qt::CaseInsensitive) == 0) {
            found = table.dir().filePath(e);
            break;
        }
    if (found.isEmpty())
        return fail(QStringLiteral("kann nicht gelesen werden: die Memo-Datei ") + wanted + QStringLiteral(" fehlt."));
    memo_.setFileName(found);
    errno = 0;
    if (!memo_.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("kann nicht gelesen werden: ") + SystemErrorText(errno != 0 ? errno : EIO));
    const QByteArray head = memo_.read(32);
    if (fox) {
        if (head.size() < 8)
            return fail(QStringLiteral("ist beschädigt: die Memo-Datei ist zu kurz."));
        memoKind_ = MemoKind::FoxPro;
        memoBlockSize_ = qint64(quint8(head[6])) << 8 | quint8(head[7]);
    } else if (version_ == 0x8B || version_ == 0x7B || version_ == 0xCB || version_ == 0x8E) {
        if (head.size() < 22)
            return fail(QStringLiteral("ist beschädigt: die Memo-Datei ist zu kurz."));
        memoKind_ = MemoKind::DBase4;
        memoBlockSize_ = Le16(head.constData() + 20);
        if (memoBlockSize_ == 0)
            memoBlockSize_ = 512;
    } else {
        memoKind_ = MemoKind::DBase3;
        memoBlockSize_ = 512;
    }
    if (memoBlockSize_ <= 0)
        return fail(QStringLiteral("ist beschädigt: die Memo-Datei hat keine Blockgröße."));
    return true;
}

// The memo a field's pointer names; the empty text for none, nullopt when
// the pointer leads outside the memo file.
std::optional<QString> DbfReader::memoText(const QByteArray& pointer)
{
    qint64 block = 0;
    if (pointer.size() == 4 && IsVisualFoxPro(version_)) {
        block = Le32(pointer.constData());
    } else {
        const QByteArray digits = pointer.trimmed();
        if (digits.isEmpty())
            return QString();
        bool ok = false;
        block = digits.toLongLong(&ok);
        if (!ok || block < 0)
            return std::nullopt;
    }
    if (block == 0)
        return QString();
    const qint64 size = memo_.size();
    const qint64 start = block * memoBlockSize_;
    if (start >= size || !memo_.seek(start))
        return std::nullopt;
    // A memo is read up to kMemoReadLimit bytes (the import keeps 30
    // characters of a value, the preview a few): a memo without its end mark,
    // or with a length beyond the file, costs no more than that, for every
    // record that points at it.
    QByteArray text;
    bool more = false; // the memo goes on after what was read
    const auto readUpTo = [&](qint64 length) {
        length = std::max<qint64>(0, length);
        more = length > kMemoReadLimit;
        text = memo_.read(std::min(length, kMemoReadLimit));
    };
    switch (memoKind_) {
    case MemoKind::FoxPro: {
        const QByteArray head = memo_.read(8);
        if (head.size() < 8)
            return std::nullopt;
        readUpTo(std::min<qint64>(Be32(head.constData() + 4), size - start - 8));
        break;
    }
    case MemoKind::DBase4: {
        const QByteArray head = memo_.read(8);
        if (head.size() == 8 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xFF && head[2] == 0x08 &&
            head[3] == 0x00) {
            readUpTo(std::min<qint64>(qint64(Le32(head.constData() + 4)) - 8, size - start - 8));
            break;
        }
        memo_.seek(start); // a dBASE III block in a dBASE IV file
        [[fallthrough]];
    }
    default: {
        // Up to 0x1A, at most kMemoReadLimit bytes and the rest of the file.
        const QByteArray chunk = memo_.read(kMemoReadLimit + 1);
        const qsizetype end = chunk.indexOf(kEndOfFile);
        if (end >= 0 && end <= kMemoReadLimit) {
            text = chunk.left(end);
        } else {
            text = chunk.left(kMemoReadLimit);
            more = chunk.size() > kMemoReadLimit;
        }
        break;
    }
    }
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0 && memoKind_ != MemoKind::FoxPro) {
        text.truncate(nul);
        more = false;
    }
    // What was left unread is marked, so the value still reads as longer
    // than what a segment holds.
    return more ? decode(text) + QChar(0x2026) : decode(text);
}

bool DbfReader::next(QList<QVariant>& values)
{
    values.clear();
    if (!file_.isOpen())
        return false;
    values.reserve(fields_.size());
    record_.resize(recordLength_);
    while (recordIndex_ < recordCount_) {
        if (file_.read(record_.data(), recordLength_) < recordLength_) {
            error_ = QStringLiteral("Die Tabelle ") + path_ + kCrLf + QStringLiteral("kann nicht gelesen werden: ") +
                     SystemErrorText(EIO);
            return false;
        }
        ++recordIndex_;
        if (record_[0] == kEndOfFile) { // the end mark where a record was announced
            recordCount_ = recordIndex_ - 1;
            countClamped_ = true;
            return false;
        }
        if (record_[0] == '*')
            continue;
        const char* r = record_.constData();
        for (const DbfField& f : fields_) {
            if (f.nullBit >= 0 && nullFlagsOffset_ >= 0 &&
                (quint8(r[nullFlagsOffset_ + f.nullBit / 8]) >> (f.nullBit % 8)) & 1) {
                values.append(QVariant());
                continue;
            }
            const QByteArrayView raw(r + f.offset, f.length);
            switch (f.type) {
            case 'M':
            case 'G':
            case 'P': {
                const std::optional<QString> memo = memoText(raw.toByteArray());
                if (!memo) {
                    error_ = QStringLiteral("Die Tabelle ") + path_ + kCrLf +
                             QStringLiteral("ist beschädigt: ein Memo-Verweis zeigt hinter das Ende der Memo-Datei.");
                    return false;
                }
                values.append(*memo);
                break;
            }
            case 'I':
                values.append(f.length == 4 ? QString::number(qint32(Le32(raw.data()))) : decode(raw).trimmed());
                break;
            case 'D': {
                // "JJJJMMTT"; blanks or "00000000" are no date.
                const QByteArrayView digits = raw.trimmed();
                const QDate date = digits.size() == 8
                                       ? QDate::fromString(QString::fromLatin1(digits), QStringLiteral("yyyyMMdd"))
                                       : QDate();
                if (date.isValid())
                    values.append(DateFieldText(date));
                else if (digits.isEmpty() || digits.trimmed() == "00000000")
                    values.append(QVariant());
                else
                    values.append(decode(raw).trimmed());
                break;
            }
            case 'L': {
                const char c = raw.isEmpty() ? ' ' : raw[0];
                if (c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'J' || c == 'j')
                    values.append(LogicalFieldText(true));
                else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
                    values.append(LogicalFieldText(false));
                else if (c == '?' || c == ' ' || c == '\0')
                    values.append(QVariant());
                else
                    values.append(decode(raw).trimmed());
                break;
            }
            case 'N':
            case 'F': {
                // Digits as text, right-aligned; blanks are no number.
                if (raw.trimmed().isEmpty()) {
                    values.append(QVariant());
                    break;
                }
                const std::optional<QString> number = DecimalFieldText(raw, f.decimals);
                values.append(number ? *number : decode(raw).trimmed());
                break;
            }
            case 'C': {
                // Trailing blanks go, eight at a time where they can.
                const char* p = raw.data();
                qsizetype n = raw.size();
                constexpr quint64 kEightBlanks = 0x2020202020202020ull;
                for (quint64 w; n >= 8 && (std::memcpy(&w, p + n - 8, 8), w == kEightBlanks);)
                    n -= 8;
                while (n > 0 && p[n - 1] == ' ')
                    --n;
                values.append(decode(raw.first(n)));
                break;
            }
            default:
                values.append(decode(raw).trimmed());
                break;
            }
        }
        return true;
    }
    return false;
}
