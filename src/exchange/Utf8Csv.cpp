#include "Utf8Csv.h"

#include "ByteScan.h"
#include "Charset.h"
#include "LineBuilder.h"

#include <QBuffer>

#include <algorithm>

// UTF-8 CSV (RFC 4180):
//
//   file    = BOM header CRLF *(row CRLF)
//   BOM     = EF BB BF (written; optional when read)
//   header  = "Titel,Vorname,Nachname,Anrede,Firma 1,Firma 2,Firma 3,Straße,
//              Postfach,Plz,Ort,Land,Telefon,Telefax,Notiz"
//   row     = field 14("," field)        ; the 15 segments in screen order
//   field   = plain | DQUOTE *(any but DQUOTE | DQUOTE DQUOTE) DQUOTE
//
// A field is quoted when it holds a comma, a double quote, CR or LF, or
// starts with a blank (some readers trim unquoted fields); a double quote
// inside is doubled. Values are the segments without trailing blanks,
// record space never written counting as blank. The reader also takes ";"
// as the separator (as spreadsheets write it in German settings), LF or CR
// line ends, and no BOM.

namespace {

QString Normalised(QString name)
{
    name = name.toLower();
    name.remove(QLatin1Char(' '));
    name.remove(QLatin1Char(':'));
    name.replace(QChar(0x00DF), QStringLiteral("ss"));
    return name;
}

QByteArray Field(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    const bool quote = bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n') ||
                       bytes.startsWith(' ');
    if (!quote)
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

} // namespace

QByteArray Utf8CsvHeader()
{
    QList<QByteArray> names;
    for (int seg = 0; seg < kSegmentCount; ++seg)
        names << Field(SegmentCaption(seg).chopped(1));
    return names.join(',');
}

void AppendUtf8CsvRow(QByteArray& out, RecordView record)
{
    // Room for the longest row: every byte three in UTF-8 (a doubled quote
    // is two), the quotes and commas.
    LineBuilder row(out, kSegmentCount * (3 * kSegmentWidth + 3));
    for (int seg = 0; seg < kSegmentCount; ++seg) {
        if (seg > 0)
            row.put(',');
        // The stored bytes, record space never written as blank, without
        // the trailing blanks.
        char bytes[kSegmentWidth];
        const QByteArrayView raw = record.rawSegment(seg);
        const qsizetype n = ByteScan::TrimmedLength(raw);
        for (qsizetype i = 0; i < n; ++i)
            bytes[i] = raw[i] == '\0' ? ' ' : raw[i];
        const QByteArrayView value(bytes, n);
        bool quote = n > 0 && value[0] == ' ';
        for (const char c : value)
            quote |= (c == ',') | (c == '"') | (c == '\r') | (c == '\n');
        if (!quote) {
            row.utf8(value);
            continue;
        }
        row.put('"');
        qsizetype plain = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (value[i] != '"')
                continue;
            row.utf8(value.sliced(plain, i + 1 - plain));
            row.put('"'); // doubled
            plain = i + 1;
        }
        row.utf8(value.sliced(plain));
        row.put('"');
    }
}

namespace {

constexpr qsizetype kBlock = 64 * 1024;

// Well-formed UTF-8 (Unicode table 3-7), byte by byte: no overlong forms,
// no surrogates, nothing beyond U+10FFFF, no sequence cut short.
class Utf8Check {
public:
    void feed(quint8 b)
    {
        if (bad_)
            return;
        if (need_ == 0) {
            if (b < 0x80)
                return;
            lo_ = 0x80;
            hi_ = 0xBF;
            if (b >= 0xC2 && b <= 0xDF)
                need_ = 1;
            else if (b == 0xE0)
                need_ = 2, lo_ = 0xA0;
            else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
                need_ = 2;
            else if (b == 0xED)
                need_ = 2, hi_ = 0x9F;
            else if (b == 0xF0)
                need_ = 3, lo_ = 0x90;
            else if (b >= 0xF1 && b <= 0xF3)
                need_ = 3;
            else if (b == 0xF4)
                need_ = 3, hi_ = 0x8F;
            else
                bad_ = true;
            return;
        }
        if (b < lo_ || b > hi_) {
            bad_ = true;
            return;
        }
        lo_ = 0x80;
        hi_ = 0xBF;
        --need_;
    }
    bool valid() const { return !bad_ && need_ == 0; }

private:
    int need_ = 0;
    quint8 lo_ = 0x80, hi_ = 0xBF;
    bool bad_ = false;
};

bool IsBlankOrNul(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0);
}

} // namespace

CsvReader::CsvReader(QIODevice& device, qint64 rows) : device_(device)
{
    start_ = device_.pos();
    if (device_.peek(kUtf8Bom.size()) == kUtf8Bom)
        start_ += kUtf8Bom.size();
    restart();
    // The first pass: the separator from the first line, the rows counted
    // (a line with any byte is a row; quotes toggle, so a doubled quote
    // toggles twice), the bytes up to the end of the last row wanted checked.
    Utf8Check check;
    int commas = 0, semicolons = 0;
    bool firstLine = true;
    bool quoted = false;
    bool lineHasBytes = false;
    qint64 counted = 0;
    for (int c; (rows < 0 || counted < rows) && (c = get()) >= 0;) {
        const bool lineEnd = !quoted && (c == '\r' || c == '\n');
        if (c == '"')
            quoted = !quoted;
        if (lineEnd) {
            if (c == '\r' && peek() == '\n')
                get();
            firstLine = false;
            counted += lineHasBytes ? 1 : 0;
            lineHasBytes = false;
            continue;
        }
        lineHasBytes = true;
        check.feed(quint8(c));
        if (firstLine && !quoted)
            commas += c == ',', semicolons += c == ';';
    }
    if (lineHasBytes && (rows < 0 || counted < rows))
        ++counted;
    utf8_ = check.valid();
    separator_ = semicolons > commas ? ';' : ',';
    rowsLeft_ = counted;
    if (failed_)
        rowsLeft_ = 0;
    restart();
}

void CsvReader::restart()
{
    block_.clear();
    at_ = 0;
    ended_ = !device_.seek(start_);
}

bool CsvReader::fill()
{
    if (ended_)
        return false;
    block_.resize(kBlock);
    const qint64 got = device_.read(block_.data(), kBlock);
    if (got <= 0) {
        failed_ = failed_ || got < 0;
        ended_ = true;
        block_.clear();
        at_ = 0;
        return false;
    }
    block_.resize(got);
    at_ = 0;
    return true;
}

int CsvReader::get()
{
    if (at_ >= block_.size() && !fill())
        return -1;
    return quint8(block_[at_++]);
}

int CsvReader::peek()
{
    if (at_ >= block_.size() && !fill())
        return -1;
    return quint8(block_[at_]);
}

bool CsvReader::next(const std::function<void(qsizetype place, QString&& field)>& take, const CsvLimits& limits)
{
    if (rowsLeft_ == 0)
        return false;
    // A field's bytes as far as they can give `chars` characters (four
    // bytes each at most), and whether anything but blanks and NULs was
    // left out after them.
    const qsizetype byteCap = limits.chars < 0 ? -1 : 4 * limits.chars + 4;
    QByteArray bytes;
    qsizetype fieldBytes = 0; // all of the field's, kept or not
    bool cutNonBlank = false;
    qsizetype place = 0;
    bool quoted = false;
    bool any = false;
    const auto add = [&](char c) {
        ++fieldBytes;
        if (limits.fields >= 0 && place >= limits.fields)
            return;
        if (byteCap < 0 || bytes.size() < byteCap)
            bytes.append(c);
        else if (c != ' ' && c != '\0')
            cutNonBlank = true;
    };
    const auto endField = [&] {
        if (limits.fields < 0 || place < limits.fields) {
            QString text = utf8_ ? QString::fromUtf8(bytes) : Ansi::Decode(bytes);
            if (limits.chars >= 0 && text.size() > limits.chars) {
                cutNonBlank = cutNonBlank || !std::all_of(text.cbegin() + limits.chars, text.cend(), IsBlankOrNul);
                text.truncate(limits.chars);
            }
            if (cutNonBlank)
                text += QChar(0x2026);
            take(place, std::move(text));
        }
        ++place;
        bytes.clear();
        fieldBytes = 0;
        cutNonBlank = false;
    };
    for (;;) {
        const int c = get();
        if (c < 0) {
            if (failed_ || (!any && fieldBytes == 0))
                return false;
            endField();
            --rowsLeft_;
            return true;
        }
        if (quoted) {
            if (c == '"' && peek() == '"') {
                add('"');
                get();
            } else if (c == '"') {
                quoted = false;
            } else {
                add(char(c));
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == separator_) {
            endField();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && peek() == '\n')
                get();
            if (any || fieldBytes > 0) {
                endField();
                --rowsLeft_;
                return true;
            }
        } else {
            add(char(c));
            any = true;
        }
    }
}

bool CsvReader::next(QStringList& row, const CsvLimits& limits)
{
    row.clear();
    return next([&row](qsizetype, QString&& field) { row << std::move(field); }, limits);
}

QList<QStringList> ParseCsv(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(buffer);
    QList<QStringList> rows;
    for (QStringList row; reader.next(row);)
        rows << row;
    return rows;
}

std::optional<int> SegmentOfCsvHeader(const QString& name)
{
    const QString wanted = Normalised(name);
    for (int seg = 0; seg < kSegmentCount; ++seg)
        if (Normalised(SegmentCaption(seg)) == wanted)
            return seg;
    return std::nullopt;
}

std::optional<int> ProposedSegmentOf(const QString& name)
{
    if (const std::optional<int> seg = SegmentOfCsvHeader(name))
        return seg;
    // Names other programs use, compared like the captions (letter case,
    // blanks, colons ignored; "ss" for "ß"; "_", "-" and "." ignored too).
    struct Other {
        AdrSeg seg;
        const char* names;
    };
    static const Other kOthers[] = {
        {AdrSeg::Titel, "title|akadtitel"},
        {AdrSeg::Vorname, "firstname|givenname|rufname|vname"},
        {AdrSeg::Nachname, "name|lastname|surname|familienname|zuname|nname"},
        {AdrSeg::Anrede, "salutation|briefanrede"},
        {AdrSeg::Firma1, "firma|company|unternehmen|firmenname|organisation|organization"},
        {AdrSeg::Strasse, "str|strasseundhausnummer|street|address|adresse|anschrift"},
        {AdrSeg::Postfach, "pf|pobox|postbox"},
        {AdrSeg::Plz, "postleitzahl|zip|zipcode|postcode|postalcode"},
        {AdrSeg::Ort, "stadt|city|town|wohnort|gemeinde"},
        {AdrSeg::Land, "country|staat"},
        {AdrSeg::Telefon, "tel|phone|telephone|telefonnummer|fon"},
        {AdrSeg::Telefax, "fax|faxnummer"},
        {AdrSeg::Notiz, "notizen|bemerkung|bemerkungen|note|notes|memo|kommentar"},
    };
    QString wanted = Normalised(name.trimmed());
    wanted.remove(QLatin1Char('_'));
    wanted.remove(QLatin1Char('-'));
    wanted.remove(QLatin1Char('.'));
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Other& other : kOthers)
        if (QString::fromLatin1(other.names).split(QLatin1Char('|')).contains(wanted))
            return int(other.seg);
    return std::nullopt;
}
