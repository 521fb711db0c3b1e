#include "VCard.h"

#include "ByteScan.h"
#include "Charset.h"
#include "LineBuilder.h"
#include "MessageText.h"

#include <QBuffer>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <array>
#include <memory>
#include <utility>

// vCard as written and read here (RFC 6350 for 4.0, RFC 2426 for 3.0, the
// vCard 2.1 document of the versit consortium for 2.1):
//
//   card          = "BEGIN:VCARD" CRLF "VERSION:" version CRLF *line "END:VCARD" CRLF
//   line          = [group "."] name *(";" param) ":" value CRLF
//   param         = pname "=" pvalue *("," pvalue)   ; 2.1 also a bare pvalue (a TYPE)
//   pvalue        = text without ";:," | DQUOTE text without DQUOTE DQUOTE
//   folding       : a line longer than 75 octets continues on the next
//                   physical line, which starts with one blank or tab
//   text escapes  : "\\" backslash, "\," comma, "\;" semicolon, "\n" or "\N"
//                   line break
//   structured    : components separated by ";" (N, ADR, ORG)
//   2.1           : ENCODING=QUOTED-PRINTABLE ("=XX" octets, "=" at a line's
//                   end continues the value on the next line), CHARSET=…
//                   (UTF-8 when none is given)
//
// Written (UTF-8, folded, CR LF):
//   BEGIN:VCARD
//   VERSION:4.0 | 3.0
//   N:Nachname;Vorname;;Titel;
//   FN:Titel Vorname Nachname (the company when there is no person)
//   ORG:Firma 1;Firma 2;Firma 3            when a company segment is set
//   ADR:Postfach;;Straße;Ort;;Plz;Land     when one of these is set
//   TEL;TYPE=voice:Telefon                 (3.0: TYPE=VOICE) when set
//   TEL;TYPE=fax:Telefax                   (3.0: TYPE=FAX) when set
//   NOTE:Notiz                             when set
//   X-VENNACOR-ANREDE:Anrede               when set, so a round trip keeps it
//   END:VCARD
// Every value is the segment without trailing blanks (record space never
// written counts as blank); leading blanks stay.

namespace {

constexpr int kFoldAt = 75;

// "=XX" octets decoded; an "=" not followed by two hex digits stays.
QByteArray QuotedPrintable(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int v = in.sliced(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

QString DecodeText(QByteArrayView bytes, const QString& charset)
{
    if (!charset.isEmpty() && charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    // Plain ASCII, most values, reads the same in UTF-8 and needs no decoder.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? Ansi::Decode(bytes) : text;
}

// The position of the first ":" outside double quotes (the end of name and
// parameters), −1 when there is none.
qsizetype ValueStart(QByteArrayView line)
{
    // Most heads have no quote: the first ":" then ends them.
    const auto first = std::find_if(line.begin(), line.end(), [](char c) { return c == ':' || c == '"'; });
    if (first == line.end())
        return -1;
    if (*first == ':')
        return first - line.begin();
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

// The white space QByteArray::trimmed() takes off: blank, tab, line break,
// vertical tab, form feed.
constexpr bool IsAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

QByteArrayView TrimmedLine(QByteArrayView line)
{
    while (!line.isEmpty() && IsAsciiSpace(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && IsAsciiSpace(line.back()))
        line.chop(1);
    return line;
}

// Whether bytes, in upper case, are upper (ASCII): no other byte of
// Latin-1 has an ASCII letter as its upper case.
bool EqualsUpper(QByteArrayView bytes, QByteArrayView upper)
{
    return bytes.size() == upper.size() && std::equal(bytes.begin(), bytes.end(), upper.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? char(a - 32) : a) == b;
           });
}

// The first c in bytes from on, −1 when there is none. A few bytes (a
// line's head, a parameter) are looked at one by one, more with memchr
// (the view's own indexOf searches a character as a string).
qsizetype IndexOf(QByteArrayView bytes, char c, qsizetype from = 0)
{
    if (from >= bytes.size())
        return -1;
    if (bytes.size() - from < 16) {
        for (qsizetype i = from; i < bytes.size(); ++i)
            if (bytes[i] == c)
                return i;
        return -1;
    }
    const void* hit = std::memchr(bytes.data() + from, c, size_t(bytes.size() - from));
    return hit ? static_cast<const char*>(hit) - bytes.data() : -1;
}

// The property name of a content line as written (group left out, case
// kept); empty when the line has no ":".
QByteArrayView PropertyName(QByteArrayView line, qsizetype colon)
{
    if (colon < 0)
        return {};
    QByteArrayView name = line.first(colon);
    if (const qsizetype semicolon = IndexOf(name, ';'); semicolon >= 0)
        name = name.first(semicolon);
    name = TrimmedLine(name);
    if (const auto dot = std::find(name.rbegin(), name.rend(), '.'); dot != name.rend())
        name = name.sliced(name.rend() - dot); // the group
    return name;
}

// A content line's head read in one pass: the colon before the value (−1
// when there is none, as ValueStart), the property name (as PropertyName)
// and whether parameters follow it. A head with a double quote is read by
// those two.
struct Head {
    qsizetype colon = -1;
    QByteArrayView name;
    bool parameters = false;
};
Head ReadHead(QByteArrayView line)
{
    Head head;
    qsizetype semicolon = -1;
    qsizetype afterDot = 0; // the group's end, before the first ";"
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ':') {
            head.colon = i;
            break;
        }
        if (c == '"') {
            head.colon = ValueStart(line);
            head.name = PropertyName(line, head.colon);
            head.parameters = head.colon >= 0 && IndexOf(line.first(head.colon), ';') >= 0;
            return head;
        }
        if (c == ';' && semicolon < 0)
            semicolon = i;
        else if (c == '.' && semicolon < 0)
            afterDot = i + 1;
    }
    if (head.colon < 0)
        return head;
    head.parameters = semicolon >= 0;
    QByteArrayView name = line.sliced(afterDot, (semicolon < 0 ? head.colon : semicolon) - afterDot);
    if (afterDot == 0)
        name = TrimmedLine(name);
    else
        while (!name.isEmpty() && IsAsciiSpace(name.back()))
            name.chop(1); // as trimmed before the group was taken off
    head.name = name;
    return head;
}

// The property names CardSegments reads, and the same as text, made once.
constexpr std::array<QByteArrayView, 8> kUsedNames = {"N",   "FN",    "ORG",  "ADR",
                                                      "TEL", "EMAIL", "NOTE", "X-VENNACOR-ANREDE"};
const std::array<QString, 8>& UsedNameTexts()
{
    static const std::array<QString, 8> texts = [] {
        std::array<QString, 8> t;
        for (size_t k = 0; k < t.size(); ++k)
            t[k] = QString::fromLatin1(kUsedNames[k]);
        return t;
    }();
    return texts;
}

// A property name in upper case; one of the names read without an
// allocation of its own.
QString UpperName(QByteArrayView name)
{
    for (size_t k = 0; k < kUsedNames.size(); ++k)
        if (EqualsUpper(name, kUsedNames[k]))
            return UsedNameTexts()[k];
    return QString::fromLatin1(name).toUpper();
}

// Every parameter of a line's head (the text before the value's ":"),
// given as fn(key, value): the key as written ("TYPE" for a 2.1 value
// without "=", "ENCODING" for a bare QUOTED-PRINTABLE or BASE64), the
// value without its double quotes. Bytes of the line as they stand: a
// parameter is ASCII, anything else is read as Latin-1.
template <typename Fn> void ForEachParameter(QByteArrayView head, const Fn& fn)
{
    for (qsizetype at = IndexOf(head, ';'); at >= 0;) {
        const qsizetype next = IndexOf(head, ';', at + 1);
        const QByteArrayView param = TrimmedLine(head.sliced(at + 1, (next < 0 ? head.size() : next) - at - 1));
        at = next;
        const qsizetype eq = IndexOf(param, '=');
        QByteArrayView value = eq < 0 ? param : param.sliced(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.sliced(1, value.size() - 2);
        QByteArrayView key = eq < 0 ? QByteArrayView("TYPE") : param.first(eq);
        if (eq < 0 && (EqualsUpper(value, "QUOTED-PRINTABLE") || EqualsUpper(value, "BASE64")))
            key = "ENCODING";
        fn(key, value);
    }
}

// How a line's value is written, after its parameters: the last ENCODING
// and the last CHARSET count. No Latin-1 letter other than an ASCII one has
// an ASCII letter as its upper case or case fold, so these ASCII compares
// are the text compares (keys in upper case, values case-insensitive).
struct ValueCoding {
    bool quotedPrintable = false;
    bool binary = false; // photos and sounds: no text
    QByteArrayView charset; // empty: UTF-8
};
ValueCoding CodingOf(QByteArrayView head)
{
    ValueCoding coding;
    ForEachParameter(head, [&](QByteArrayView key, QByteArrayView value) {
        if (EqualsUpper(key, "ENCODING")) {
            coding.quotedPrintable = EqualsUpper(value, "QUOTED-PRINTABLE");
            coding.binary = !coding.quotedPrintable && !EqualsUpper(value, "8BIT") && !EqualsUpper(value, "7BIT");
        } else if (EqualsUpper(key, "CHARSET")) {
            coding.charset = value;
        }
    });
    return coding;
}

// A content line parsed.
VCardProperty ParseLine(QByteArrayView line)
{
    VCardProperty p;
    const qsizetype colon = ValueStart(line);
    if (colon < 0)
        return p;
    p.name = UpperName(PropertyName(line, colon));
    const QByteArrayView head = line.first(colon);
    ForEachParameter(head, [&](QByteArrayView key, QByteArrayView value) {
        p.parameters.append({QString::fromLatin1(key).toUpper(), QString::fromLatin1(value)});
    });
    const ValueCoding coding = CodingOf(head);
    if (coding.binary)
        return p;
    const QString charset = QString::fromLatin1(coding.charset);
    const QByteArrayView value = line.sliced(colon + 1);
    p.value = coding.quotedPrintable ? DecodeText(QuotedPrintable(value), charset) : DecodeText(value, charset);
    return p;
}

} // namespace

bool VCardProperty::hasType(QLatin1StringView type) const
{
    for (const auto& [key, value] : parameters) {
        if (key != QLatin1String("TYPE"))
            continue;
        for (const QStringView t : QStringView(value).tokenize(QLatin1Char(',')))
            if (t.trimmed().compare(type, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

QStringList VCardProperty::types() const
{
    QStringList out;
    for (const auto& [key, value] : parameters)
        if (key == QLatin1String("TYPE"))
            for (const QString& t : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                out << t.trimmed().toLower();
    return out;
}

namespace {

// White space as text trims it (blanks, tabs, line breaks, no-break space).
bool IsSpaceByte(char c)
{
    static const std::array<bool, 256> kSpace = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = Ansi::DecodeChar(char(b)).isSpace();
        return t;
    }();
    return kSpace[static_cast<unsigned char>(c)];
}

QByteArrayView TrimmedBytes(QByteArrayView v)
{
    while (!v.isEmpty() && IsSpaceByte(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && IsSpaceByte(v.back()))
        v.chop(1);
    return v;
}

// A segment as the card writes it: its stored bytes without the blanks and
// NULs at the end (record space never written counts as blank), a view into
// the record. A NUL left inside is written as a blank.
QByteArrayView StoredValue(RecordView record, AdrSeg seg)
{
    const QByteArrayView raw = record.rawSegment(seg);
    return raw.first(ByteScan::TrimmedLength(raw));
}

// The same trimmed on both sides as text trims it, a NUL counting as the
// blank it is written as.
QByteArrayView TrimmedValue(QByteArrayView v)
{
    const auto blank = [](char c) { return c == '\0' || IsSpaceByte(c); };
    while (!v.isEmpty() && blank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && blank(v.back()))
        v.chop(1);
    return v;
}

// Whether none of eight bytes (a word read from memory) needs more than a
// copy: no byte beyond ASCII, no control character (NUL, line breaks), no
// backslash, comma or semicolon.
constexpr bool PlainWord(std::uint64_t w)
{
    constexpr std::uint64_t k01 = 0x0101010101010101u;
    constexpr std::uint64_t k80 = 0x8080808080808080u;
    const auto zeroByte = [](std::uint64_t x) { return (x - k01) & ~x & k80; };
    const std::uint64_t special = w | ((w - k01 * 0x20) & ~w) | zeroByte(w ^ (k01 * '\\')) | zeroByte(w ^ (k01 * ',')) |
                                  zeroByte(w ^ (k01 * ';'));
    return (special & k80) == 0;
}

// A value in UTF-8 with the text escapes written at d: backslash, comma,
// semicolon escaped, every line break (CR LF, LF or CR) as "\\n", a NUL as
// a blank. d has room for 3 × v.size() + 1 bytes (each byte's writing
// stores four). Eight plain bytes are copied at a time, any other byte
// written from a table made once. Gives the end of what was written.
char* WriteEscaped(char* d, QByteArrayView v)
{
    struct Written {
        char bytes[4];
        quint8 size;
    };
    static const std::array<Written, 256> kWritten = [] {
        std::array<Written, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            Written& w = t[size_t(b)];
            if (c == '\\' || c == ',' || c == ';')
                w = {{'\\', c, 0, 0}, 2};
            else if (c == '\r' || c == '\n')
                w = {{'\\', 'n', 0, 0}, 2};
            else if (c == '\0')
                w = {{' ', 0, 0, 0}, 1};
            else
                w.size = quint8(Ansi::WriteUtf8(w.bytes, QByteArrayView(&c, 1)) - w.bytes);
        }
        return t;
    }();
    const char* s = v.data();
    const char* const end = s + v.size();
    while (s < end) {
        if (std::uint64_t word; end - s >= 8 && (std::memcpy(&word, s, 8), PlainWord(word))) {
            std::memcpy(d, s, 8);
            s += 8;
            d += 8;
            continue;
        }
        const char c = *s++;
        const Written& w = kWritten[quint8(c)];
        std::memcpy(d, w.bytes, 4);
        d += w.size;
        if (c == '\r' && s < end && *s == '\n')
            ++s; // CR LF is one line break
    }
    return d;
}

// The longest content line: ADR with five values of 30 bytes, each at most
// three bytes in UTF-8 or as an escape, its name and separators, and the
// byte an escaped value may store beyond its end.
constexpr qsizetype kMostLine = 16 + 5 * 3 * kSegmentWidth + 8 + 1;
// The longest card: its fixed lines and every content line folded with its
// CR LF (at most a line's size × 76 / 74 + 2 bytes).
constexpr qsizetype kMostCard = 64 + 8 * (kMostLine * 76 / 74 + 4);

// The card being written: content lines straight into the room a
// LineBuilder made, each ended with CR LF and, when longer than 75
// octets, folded where it stands.
class CardWriter : public ByteWriter {
public:
    using ByteWriter::ByteWriter;

    void startLine(QByteArrayView name)
    {
        lineStart_ = p_;
        put(name);
    }
    void escaped(QByteArrayView v) { p_ = WriteEscaped(p_, v); }
    // The parts that are not all white space, trimmed, one blank between.
    void joined(std::initializer_list<QByteArrayView> parts)
    {
        const char* const from = p_;
        for (QByteArrayView part : parts) {
            part = TrimmedValue(part);
            if (part.isEmpty())
                continue;
            if (p_ != from)
                put(' ');
            escaped(part);
        }
    }
    bool lineEmptySince(const char* at) const { return p_ == at; }
    // No physical line longer than 75 octets, never broken inside a UTF-8
    // sequence: CR LF and a blank before each further piece.
    void endLine()
    {
        if (p_ - lineStart_ > kFoldAt)
            fold();
        put("\r\n");
    }

private:
    void fold()
    {
        char copy[kMostLine];
        const QByteArrayView bytes(copy, std::copy(lineStart_, p_, copy) - copy);
        p_ = lineStart_;
        qsizetype start = 0;
        qsizetype room = kFoldAt;
        while (bytes.size() - start > room) {
            qsizetype end = start + room;
            while (end > start && (quint8(bytes[end]) & 0xC0) == 0x80)
                --end;
            put(bytes.sliced(start, end - start));
            put("\r\n ");
            start = end;
            room = kFoldAt - 1;
        }
        put(bytes.sliced(start));
    }

    char* lineStart_ = nullptr;
};

} // namespace

void AppendVCard(QByteArray& out, RecordView record, VCardVersion version)
{
    const bool v4 = version == VCardVersion::V40;
    std::array<QByteArrayView, kSegmentCount> values;
    for (int i = 0; i < kSegmentCount; ++i)
        values[size_t(i)] = StoredValue(record, AdrSeg(i));
    const auto at = [&](AdrSeg s) { return values[size_t(s)]; };

    LineBuilder room(out, kMostCard);
    CardWriter card(room.end());
    card.put(v4 ? QByteArrayView("BEGIN:VCARD\r\nVERSION:4.0\r\n") : QByteArrayView("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    card.startLine("N:");
    card.escaped(at(AdrSeg::Nachname));
    card.put(';');
    card.escaped(at(AdrSeg::Vorname));
    card.put(";;");
    card.escaped(at(AdrSeg::Titel));
    card.put(';');
    card.endLine();

    card.startLine("FN:");
    const char* const name = card.end();
    card.joined({at(AdrSeg::Titel), at(AdrSeg::Vorname), at(AdrSeg::Nachname)});
    if (card.lineEmptySince(name))
        card.joined({at(AdrSeg::Firma1), at(AdrSeg::Firma2), at(AdrSeg::Firma3)});
    card.endLine();

    int orgParts = 3;
    while (orgParts > 0 && at(AdrSeg(int(AdrSeg::Firma1) + orgParts - 1)).isEmpty())
        --orgParts;
    if (orgParts > 0) {
        card.startLine("ORG:");
        for (int i = 0; i < orgParts; ++i) {
            if (i > 0)
                card.put(';');
            card.escaped(at(AdrSeg(int(AdrSeg::Firma1) + i)));
        }
        card.endLine();
    }
    if (!at(AdrSeg::Postfach).isEmpty() || !at(AdrSeg::Strasse).isEmpty() || !at(AdrSeg::Ort).isEmpty() ||
        !at(AdrSeg::Plz).isEmpty() || !at(AdrSeg::Land).isEmpty()) {
        card.startLine("ADR:");
        card.escaped(at(AdrSeg::Postfach));
        card.put(";;");
        card.escaped(at(AdrSeg::Strasse));
        card.put(';');
        card.escaped(at(AdrSeg::Ort));
        card.put(";;");
        card.escaped(at(AdrSeg::Plz));
        card.put(';');
        card.escaped(at(AdrSeg::Land));
        card.endLine();
    }
    const auto property = [&](QByteArrayView name, AdrSeg s) {
        const QByteArrayView value = at(s);
        if (value.isEmpty())
            return;
        card.startLine(name);
        card.escaped(value);
        card.endLine();
    };
    property(v4 ? "TEL;TYPE=voice:" : "TEL;TYPE=VOICE:", AdrSeg::Telefon);
    property(v4 ? "TEL;TYPE=fax:" : "TEL;TYPE=FAX:", AdrSeg::Telefax);
    property("NOTE:", AdrSeg::Notiz);
    property("X-VENNACOR-ANREDE:", AdrSeg::Anrede);
    card.put("END:VCARD\r\n");
    room.advanceTo(card.end());
}

namespace {

// The bytes of the lines read and of the byte form's texts, reused from
// line to line and card to card: a buffer that only grows, its size set without a call (QByteArray's resize and
// append are calls of their own, a good part of reading a card).
class ByteText {
public:
    ByteText() = default;
    ByteText(ByteText&& other) noexcept { swap(other); }
    ByteText& operator=(ByteText&& other) noexcept
    {
        swap(other);
        return *this;
    }
    void swap(ByteText& other) noexcept
    {
        std::swap(bytes_, other.bytes_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    const char* constData() const { return bytes_.get(); }
    char operator[](qsizetype i) const { return bytes_[size_t(i)]; }
    operator QByteArrayView() const { return {bytes_.get(), size_}; }

    // The first n bytes kept (new ones undefined).
    void resize(qsizetype n)
    {
        if (n > capacity_)
            bytes_ = grown(n);
        size_ = n;
    }
    void truncate(qsizetype n) { size_ = std::min(size_, n); }
    void chop(qsizetype n) { size_ = std::max<qsizetype>(size_ - n, 0); }
    bool endsWith(char c) const { return size_ > 0 && bytes_[size_t(size_ - 1)] == c; }
    void append(char c)
    {
        resize(size_ + 1);
        bytes_[size_t(size_ - 1)] = c;
    }
    // v may lie in this buffer itself.
    void append(QByteArrayView v)
    {
        const qsizetype at = size_;
        std::unique_ptr<char[]> old;
        if (at + v.size() > capacity_)
            old = std::exchange(bytes_, grown(at + v.size()));
        size_ = at + v.size();
        if (!v.isEmpty())
            std::memcpy(bytes_.get() + at, v.data(), size_t(v.size()));
    }

private:
    // A larger buffer holding the bytes so far; the old one is still there.
    std::unique_ptr<char[]> grown(qsizetype n)
    {
        capacity_ = std::max({n, 2 * capacity_, qsizetype(64)});
        std::unique_ptr<char[]> more(new char[size_t(capacity_)]);
        if (size_ > 0)
            std::memcpy(more.get(), bytes_.get(), size_t(size_));
        return more;
    }

    std::unique_ptr<char[]> bytes_;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

} // namespace

// The logical lines of a file: physical lines (ended by CR LF, LF or CR;
// the last one, possibly empty, after the last end), a byte order mark
// left out, folded lines and quoted-printable soft breaks joined. Whether a
// line is quoted-printable is decided once, on its head (the text before
// the first ":" outside quotes), which is scanned only once.
struct VCardReader::Lines {
    Lines(QIODevice& d, qint64 length) : device(d), left(length) { }

    QIODevice& device;
    qint64 left; // the bytes that may still be read; −1: to the end
    QByteArray block;
    qsizetype at = 0;
    bool ended = false;
    bool failed = false;
    bool finalGiven = false;
    bool firstLine = true;
    // The logical line being joined.
    ByteText current;
    bool haveCurrent = false;
    bool cut = false; // current reached kMaxVCardLine
    qsizetype headScanned = 0;
    bool headQuoted = false;
    int quotedPrintable = -1; // −1: no ":" seen yet

    int get()
    {
        if (at >= block.size()) {
            if (ended)
                return -1;
            const qint64 want = left < 0 ? 64 * 1024 : std::min<qint64>(64 * 1024, left);
            block.resize(want);
            const qint64 got = want > 0 ? device.read(block.data(), block.size()) : 0;
            if (got <= 0) {
                failed = failed || got < 0;
                ended = true;
                block.clear();
                at = 0;
                return -1;
            }
            block.resize(got);
            at = 0;
            if (left > 0)
                left -= got;
        }
        return quint8(block[at++]);
    }
    int peek()
    {
        const int c = get();
        if (c >= 0)
            --at;
        return c;
    }

    // The next physical line, appended to out as far as room allows; false
    // after the last one. The bytes up to the line's end are found in the
    // block and appended as one run.
    bool physical(ByteText& out, qsizetype room, bool& any, bool& cutHere)
    {
        any = false;
        cutHere = false;
        for (;;) {
            if (at >= block.size() && peek() < 0) {
                if (finalGiven)
                    return false;
                finalGiven = true;
                return true;
            }
            if (!any && firstLine && quint8(block[at]) == 0xEF) {
                get();
                if (peek() != 0xBB) {
                    firstLine = false;
                    any = true;
                    append(out, room, cutHere, "\xEF");
                    continue;
                }
                // A byte order mark at the very start goes.
                get();
                if (peek() == 0xBF) {
                    get();
                    firstLine = false;
                    continue;
                }
                any = true;
                out.append("\xEF\xBB");
                continue;
            }
            const char* from = block.constData() + at;
            const char* blockEnd = block.constData() + block.size();
            const char* end = from + ByteScan::IndexOfEither(QByteArrayView(from, blockEnd), '\n', '\r');
            if (end > from) {
                firstLine = false;
                any = true;
                append(out, room, cutHere, QByteArrayView(from, end));
            }
            at = end - block.constData();
            if (end == blockEnd)
                continue; // the line goes on in the next block
            if (at + 1 < block.size()) {
                // The line's end and the byte after it are in the block.
                at += block[at] == '\r' && block[at + 1] == '\n' ? 2 : 1;
                return true;
            }
            const int c = get();
            if (c == '\r' && peek() == '\n')
                get();
            return true;
        }
    }
    static void append(ByteText& out, qsizetype room, bool& cutHere, QByteArrayView bytes)
    {
        const qsizetype kept = std::min(bytes.size(), std::max<qsizetype>(room - out.size(), 0));
        out.append(bytes.first(kept));
        cutHere = cutHere || kept < bytes.size();
    }

    bool currentIsQuotedPrintable()
    {
        if (quotedPrintable < 0) {
            for (; headScanned < current.size(); ++headScanned) {
                const char c = current[headScanned];
                if (c == '"') {
                    headQuoted = !headQuoted;
                } else if (c == ':' && !headQuoted) {
                    quotedPrintable =
                        headScanned > 0 &&
                        QByteArrayView(current).first(headScanned).toByteArray().toUpper().contains("QUOTED-PRINTABLE");
                    break;
                }
            }
        }
        return quotedPrintable > 0;
    }

    void startCurrent()
    {
        current.resize(0);
        haveCurrent = true;
        cut = false;
        headScanned = 0;
        headQuoted = false;
        quotedPrintable = -1;
    }

    // The line NextCard reads into, kept with its buffer from card to card.
    ByteText given;

    // The next logical line into line; false at the end. The buffers of
    // line, the line being joined and the physical line are swapped round,
    // so that reading allocates only while lines grow.
    ByteText physicalLine;
    bool next(ByteText& line)
    {
        for (;;) {
            physicalLine.resize(0);
            bool any = false, cutHere = false;
            if (!physical(physicalLine, kMaxVCardLine, any, cutHere)) {
                if (!haveCurrent)
                    return false;
                line = std::move(current);
                haveCurrent = false;
                return true;
            }
            const bool folded = haveCurrent && any && (physicalLine[0] == ' ' || physicalLine[0] == '\t');
            const bool softBreak = !folded && haveCurrent && !cut && current.endsWith('=') &&
                                   currentIsQuotedPrintable();
            if (folded || softBreak) {
                if (softBreak)
                    current.chop(1);
                const QByteArrayView more = QByteArrayView(physicalLine).sliced(folded ? 1 : 0);
                const qsizetype room = kMaxVCardLine - current.size();
                current.append(more.first(std::min(room, more.size())));
                cut = cut || cutHere || more.size() > room;
                continue;
            }
            if (haveCurrent) {
                line.swap(current);
                startCurrent();
                current.swap(physicalLine);
                cut = cutHere;
                return true;
            }
            startCurrent();
            current.swap(physicalLine);
            cut = cutHere;
        }
    }
};

namespace {

// Whether the line, trimmed, is text (upper case ASCII) in any case.
bool IsLine(QByteArrayView line, QByteArrayView trimmed, QByteArrayView text)
{
    return line.size() < 64 && EqualsUpper(trimmed, text);
}

// Card by card: begin() at BEGIN:VCARD, property() for every content line
// inside, end() at END:VCARD or where the file ends inside a card.
template <typename Begin, typename Property>
bool NextCard(VCardReader::Lines& lines, bool& inCard, const Begin& begin, const Property& property)
{
    ByteText& line = lines.given;
    while (lines.next(line)) {
        const QByteArrayView trimmed = TrimmedLine(line);
        if (IsLine(line, trimmed, "BEGIN:VCARD")) {
            if (inCard)
                return true; // the card before had no end: it ends here
            begin();
            inCard = true;
        } else if (IsLine(line, trimmed, "END:VCARD")) {
            if (inCard) {
                inCard = false;
                return true;
            }
        } else if (inCard && !trimmed.isEmpty()) {
            property(line);
        }
    }
    const bool open = inCard;
    inCard = false;
    return open;
}

} // namespace

QList<VCardCard> ParseVCards(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    VCardReader::Lines lines(buffer, -1);
    QList<VCardCard> cards;
    bool inCard = false;
    for (;;) {
        VCardCard card;
        bool begun = inCard;
        const auto property = [&](const ByteText& line) {
            VCardProperty p = ParseLine(line);
            if (!p.name.isEmpty())
                card.properties.append(std::move(p));
        };
        if (!NextCard(
                lines, inCard, [&] { begun = true; }, property))
            break;
        if (begun)
            cards.append(std::move(card));
    }
    return cards;
}

namespace {

// A card's values are read in one of two forms: as text, or as
// Windows-1252 bytes when every character of them has its byte there. The
// bytes are then one a character, so lengths, cuts, escapes and trimming
// (IsSpaceByte is the text's white space) come out as the text's, and the
// text is Ansi::Decode of them.
template <typename Text> struct Form;
template <> struct Form<QString> {
    using View = QStringView;
    static View Trimmed(View v) { return v.trimmed(); }
    static void Put(QString& t, QLatin1StringView s) { t.append(s); }
    static QChar Ellipsis() { return QChar(0x2026); }
    static void LineBreaksAsBlanks(QString& t)
    {
        t.replace(kCrLf, QStringLiteral(" "));
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
};
template <> struct Form<ByteText> {
    using View = QByteArrayView;
    static View Trimmed(View v) { return TrimmedBytes(v); }
    static void Put(ByteText& t, QLatin1StringView s) { t.append(QByteArrayView(s.data(), s.size())); }
    static char Ellipsis() { return '\x85'; } // "…"
    // CR LF and LF as one blank each (a CR alone stays), in place.
    static void LineBreaksAsBlanks(ByteText& t)
    {
        char* const start = t.data();
        char* d = start;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char c = start[i];
            if (c == '\r' && i + 1 < t.size() && start[i + 1] == '\n') {
                *d++ = ' ';
                ++i;
            } else {
                *d++ = c == '\n' ? ' ' : c;
            }
        }
        t.truncate(d - start);
    }
};

constexpr char16_t Unit(QChar c)
{
    return c.unicode();
}
constexpr char16_t Unit(char c)
{
    return quint8(c);
}

template <typename View> bool Has(View v, char16_t c)
{
    return std::any_of(v.begin(), v.end(), [c](auto x) { return Unit(x) == c; });
}

// Whether v starts with lower (lower-case ASCII), in any case.
template <typename View> bool StartsWithNoCase(View v, QLatin1StringView lower)
{
    if (v.size() < lower.size())
        return false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const char16_t u = Unit(v[i]);
        if ((u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u) != char16_t(lower[i].unicode()))
            return false;
    }
    return true;
}

// value with its backslash escapes undone, written from d on (room for
// the value's length); the end of what was written.
template <typename Char, typename View> Char* UnescapeTo(Char* d, View value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (Unit(value[i]) == u'\\' && i + 1 < value.size()) {
            const Char c = value[++i];
            *d++ = Unit(c) == u'n' || Unit(c) == u'N' ? Char(u'\n') : c;
        } else {
            *d++ = value[i];
        }
    }
    return d;
}
// The same appended to out.
template <typename Text> void AppendUnescaped(Text& out, typename Form<Text>::View value)
{
    const qsizetype from = out.size();
    out.resize(from + value.size());
    auto* const end = UnescapeTo(out.data() + from, value);
    if (end != out.data() + out.size())
        out.truncate(end - out.constData());
}
template <typename Text> Text UnescapedView(typename Form<Text>::View value)
{
    Text out;
    AppendUnescaped(out, value);
    return out;
}
template <typename Text> Text Unescaped(const Text& value)
{
    if (!Has(typename Form<Text>::View(value), u'\\'))
        return value;
    return UnescapedView<Text>(typename Form<Text>::View(value));
}

// A structured value split at its unescaped ";": fn(component) for each,
// escapes still in it.
template <typename View, typename Fn> void ForEachComponent(View v, const Fn& fn)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (Unit(v[i]) == u'\\') {
            ++i;
        } else if (Unit(v[i]) == u';') {
            fn(v.sliced(start, i - start));
            start = i + 1;
        }
    }
    fn(v.sliced(start));
}

// The components a card's segments take (N: four, ORG: three, ADR: seven),
// each unescaped, as views into one buffer of the reading; empty beyond
// the value's last.
template <typename Text> struct Parts {
    using View = typename Form<Text>::View;
    static constexpr int kTaken = 7;
    std::array<View, kTaken> parts{};
    View operator[](int i) const { return parts[size_t(i)]; }
    // value split into buffer, which holds the components one after the
    // other (never longer than the value).
    void split(View value, Text& buffer)
    {
        buffer.resize(value.size());
        auto* const start = buffer.data();
        auto* d = start;
        std::array<qsizetype, kTaken + 1> ends{};
        int count = 0;
        // ForEachComponent and UnescapeTo in one pass: a backslash takes the
        // next character as it is (n or N a line break), an unescaped ";"
        // ends a component, a backslash at the very end stays.
        for (qsizetype i = 0; i < value.size() && count < kTaken; ++i) {
            const auto c = value[i];
            if (Unit(c) == u'\\' && i + 1 < value.size()) {
                const auto e = value[++i];
                *d++ = Unit(e) == u'n' || Unit(e) == u'N' ? decltype(c)(u'\n') : e;
            } else if (Unit(c) == u';') {
                ends[size_t(++count)] = d - start;
            } else {
                *d++ = c;
            }
        }
        if (count < kTaken)
            ends[size_t(++count)] = d - start;
        const View all(buffer);
        for (int i = 0; i < kTaken; ++i)
            parts[size_t(i)] = i < count ? all.sliced(ends[size_t(i)], ends[size_t(i) + 1] - ends[size_t(i)]) : View();
    }
};

// The parts that are not all white space, trimmed, separator between, into
// out (emptied first).
template <typename Text>
void JoinInto(Text& out, std::initializer_list<typename Form<Text>::View> parts, QLatin1StringView separator)
{
    out.resize(0);
    bool first = true;
    for (const auto p : parts) {
        const auto kept = Form<Text>::Trimmed(p);
        if (kept.isEmpty())
            continue;
        if (!first)
            Form<Text>::Put(out, separator);
        out.append(kept);
        first = false;
    }
}

// The properties a card's segments are made of, in the order of kUsedNames.
enum class Used : quint8 { N, FN, ORG, ADR, TEL, EMAIL, NOTE, Anrede, None };

Used UsedOf(QByteArrayView name)
{
    // Only a name of the same length and first letter can be it.
    if (name.isEmpty())
        return Used::None;
    const char first = name[0] >= 'a' && name[0] <= 'z' ? char(name[0] - 32) : name[0];
    for (size_t k = 0; k < kUsedNames.size(); ++k)
        if (kUsedNames[k].size() == name.size() && kUsedNames[k][0] == first && EqualsUpper(name, kUsedNames[k]))
            return Used(k);
    return Used::None;
}
Used UsedOf(const QString& upperName)
{
    for (size_t k = 0; k < kUsedNames.size(); ++k)
        if (upperName == UsedNameTexts()[k])
            return Used(k);
    return Used::None;
}

// The segments of a card, filled property by property (see SegmentsOfCard).
// Its buffers are kept from card to card: take() swaps the segments with
// the caller's, whose buffers serve the next card.
template <typename Text> class CardSegments {
public:
    using View = typename Form<Text>::View;
    void add(Used used, View value, bool fax)
    {
        const QLatin1StringView blank(" ");
        switch (used) {
        case Used::N:
            if (!haveName_) {
                parts_.split(value, buffer_);
                const Parts<Text>& n = parts_;
                set(AdrSeg::Nachname, n[0]);
                JoinInto(segment(AdrSeg::Vorname), {n[1], n[2]}, blank);
                OneLine(segment(AdrSeg::Vorname));
                set(AdrSeg::Titel, n[3]);
                haveName_ = !(n[0].isEmpty() && n[1].isEmpty() && n[2].isEmpty() && n[3].isEmpty());
            }
            break;
        case Used::FN:
            setUnescaped(fullName_, value);
            break;
        case Used::ORG:
            if (!haveOrg_) {
                parts_.split(value, buffer_);
                set(AdrSeg::Firma1, parts_[0]);
                set(AdrSeg::Firma2, parts_[1]);
                set(AdrSeg::Firma3, parts_[2]);
                haveOrg_ = true;
            }
            break;
        case Used::ADR: {
            parts_.split(value, buffer_);
            const Parts<Text>& a = parts_;
            if (!haveAdr_) {
                set(AdrSeg::Postfach, a[0]);
                JoinInto(segment(AdrSeg::Strasse), {a[1], a[2]}, blank);
                OneLine(segment(AdrSeg::Strasse));
                set(AdrSeg::Ort, a[3]);
                set(AdrSeg::Plz, a[5]);
                set(AdrSeg::Land, a[6]);
                haveAdr_ = true;
            } else {
                JoinInto(street_, {a[1], a[2]}, blank);
                JoinInto(place_, {a[5], a[3]}, blank);
                JoinInto(more_, {a[0], View(street_), View(place_), a[6]}, QLatin1StringView(", "));
                if (!more_.isEmpty()) {
                    OneLine(more_);
                    extra("", more_);
                }
            }
            break;
        }
        case Used::TEL: {
            setUnescaped(buffer_, value);
            View number(buffer_);
            if (StartsWithNoCase(number, QLatin1StringView("tel:")))
                number = number.sliced(4);
            if (fax && !haveFax_) {
                set(AdrSeg::Telefax, number);
                haveFax_ = true;
            } else if (!fax && !haveTel_) {
                set(AdrSeg::Telefon, number);
                haveTel_ = true;
            } else if (!number.isEmpty()) {
                extra(fax ? "Fax: " : "Tel.: ", number);
            }
            break;
        }
        case Used::EMAIL:
            setUnescaped(buffer_, value);
            if (!buffer_.isEmpty())
                extra("E-Mail: ", buffer_);
            break;
        case Used::NOTE:
            if (!haveNote_) {
                setUnescaped(segment(AdrSeg::Notiz), value);
                haveNote_ = true;
            }
            break;
        case Used::Anrede:
            setUnescaped(segment(AdrSeg::Anrede), value);
            break;
        case Used::None:
            break;
        }
    }

    // The card's segments into out; the builder is then empty for the next
    // card.
    void take(std::array<Text, kSegmentCount>& out)
    {
        if (!haveName_ && !haveOrg_) {
            Text& name = segment(AdrSeg::Nachname);
            name.resize(0);
            name.append(View(fullName_));
        }
        if (!extras_.isEmpty()) {
            Text& note = segment(AdrSeg::Notiz);
            if (!note.isEmpty())
                Form<Text>::Put(note, QLatin1StringView("; "));
            note.append(View(extras_));
        }
        std::swap(out, s_);
        clear();
    }
    // Empty, its buffers kept.
    void clear()
    {
        for (Text& s : s_)
            Empty(s);
        Empty(extras_);
        Empty(fullName_);
        extrasCut_ = haveName_ = haveOrg_ = haveAdr_ = haveTel_ = haveFax_ = haveNote_ = false;
    }

private:
    Text& segment(AdrSeg seg) { return s_[size_t(seg)]; }
    static void Empty(Text& t)
    {
        if (!t.isEmpty())
            t.resize(0);
    }
    // A segment set to v as one line.
    void set(AdrSeg seg, View v)
    {
        Text& s = segment(seg);
        s.resize(v.size());
        std::copy(v.begin(), v.end(), s.data());
        OneLine(s);
    }
    // out set to value unescaped, as one line.
    static void setUnescaped(Text& out, View value)
    {
        out.resize(0);
        AppendUnescaped(out, value);
        OneLine(out);
    }
    // A line break inside a value becomes a blank: a segment is one line.
    static void OneLine(Text& v)
    {
        if (Has(View(v), u'\n'))
            Form<Text>::LineBreaksAsBlanks(v);
    }
    // The extras joined by "; ", each after its label, at most
    // kMaxVCardExtras characters.
    void extra(const char* label, View text)
    {
        if (extrasCut_)
            return;
        if (!extras_.isEmpty())
            Form<Text>::Put(extras_, QLatin1StringView("; "));
        Form<Text>::Put(extras_, QLatin1StringView(label));
        extras_.append(text);
        if (extras_.size() > kMaxVCardExtras) {
            extras_.truncate(kMaxVCardExtras);
            extras_.append(Form<Text>::Ellipsis());
            extrasCut_ = true;
        }
    }

    std::array<Text, kSegmentCount> s_;
    Text extras_;
    bool extrasCut_ = false;
    bool haveName_ = false, haveOrg_ = false, haveAdr_ = false, haveTel_ = false, haveFax_ = false, haveNote_ = false;
    Text fullName_;
    // The components of the value at hand, and the buffers of the joined
    // further addresses.
    Text buffer_, street_, place_, more_;
    Parts<Text> parts_;
};

void Add(CardSegments<QString>& segments, const VCardProperty& p)
{
    const Used used = UsedOf(p.name);
    segments.add(used, p.value, used == Used::TEL && p.hasType(QLatin1String("fax")));
}

// White space as a parameter's Latin-1 text trims it.
QByteArrayView TrimmedLatin1(QByteArrayView v)
{
    static const std::array<bool, 256> kSpace = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = QChar(char16_t(b)).isSpace();
        return t;
    }();
    while (!v.isEmpty() && kSpace[quint8(v.front())])
        v = v.sliced(1);
    while (!v.isEmpty() && kSpace[quint8(v.back())])
        v.chop(1);
    return v;
}

// VCardProperty::hasType("fax") on the line's head as written.
bool HasFaxType(QByteArrayView head)
{
    bool fax = false;
    ForEachParameter(head, [&](QByteArrayView key, QByteArrayView value) {
        if (!EqualsUpper(key, "TYPE"))
            return;
        for (qsizetype start = 0; start <= value.size() && !fax;) {
            qsizetype comma = IndexOf(value, ',', start);
            if (comma < 0)
                comma = value.size();
            fax = EqualsUpper(TrimmedLatin1(value.sliced(start, comma - start)), "FAX");
            start = comma + 1;
        }
    });
    return fax;
}

// A value's UTF-8 as Windows-1252 into out, one byte a character; false
// when a character has no byte there or the bytes are not well-formed UTF-8
// (the text form reads those). Only characters the code page holds are
// taken: U+0000…U+07FF in one or two bytes, U+2000…U+21FF in three (the
// dashes, quotes, "…", "€" and "™"), each in its shortest form, which is
// what the UTF-8 decoder reads without an error.
bool Utf8ToAnsi(QByteArrayView utf8, ByteText& out)
{
    struct Tables {
        std::array<qint16, 0x800> low; // U+0000…U+07FF
        std::array<qint16, 0x200> high; // U+2000…U+21FF
    };
    static const Tables kTables = [] {
        Tables t;
        t.low.fill(-1);
        t.high.fill(-1);
        for (int b = 0; b < 256; ++b) {
            const QChar c = Ansi::DecodeChar(char(b));
            if (Ansi::EncodeChar(c) != char(b))
                continue;
            const char16_t u = c.unicode();
            if (u < 0x800)
                t.low[u] = qint16(b);
            else if (u >= 0x2000 && u < 0x2200)
                t.high[u - 0x2000] = qint16(b);
        }
        return t;
    }();
    out.resize(utf8.size());
    char* d = out.data();
    const auto* s = reinterpret_cast<const quint8*>(utf8.data());
    const auto* end = s + utf8.size();
    const auto continues = [](quint8 b) { return (b & 0xC0) == 0x80; };
    while (s < end) {
        // Eight ASCII bytes at a time: copied as they are.
        if (std::uint64_t word; end - s >= 8 && (std::memcpy(&word, s, 8), (word & 0x8080808080808080u) == 0)) {
            std::memcpy(d, s, 8);
            s += 8;
            d += 8;
            continue;
        }
        const quint8 b = *s;
        if (b < 0x80) {
            *d++ = char(b);
            ++s;
            continue;
        }
        qint16 byte = -1;
        if (b >= 0xC2 && b <= 0xDF && end - s >= 2 && continues(s[1])) {
            byte = kTables.low[((b & 0x1F) << 6) | (s[1] & 0x3F)];
            s += 2;
        } else if (b == 0xE2 && end - s >= 3 && continues(s[1]) && continues(s[2])) {
            const int u = 0x2000 | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
            byte = u < 0x2200 ? kTables.high[u - 0x2000] : qint16(-1);
            s += 3;
        }
        if (byte < 0)
            return false;
        *d++ = char(byte);
    }
    out.truncate(d - out.constData());
    return true;
}

} // namespace

QString VCardText(const QString& value)
{
    return Unescaped(value);
}

QString VCardText(QStringView value)
{
    return UnescapedView<QString>(value);
}

QStringList VCardComponents(const QString& value)
{
    QStringList parts;
    ForEachComponent(QStringView(value), [&](QStringView raw) { parts << UnescapedView<QString>(raw); });
    return parts;
}

std::array<QString, kSegmentCount> SegmentsOfCard(const VCardCard& card)
{
    CardSegments<QString> segments;
    for (const VCardProperty& p : card.properties)
        Add(segments, p);
    std::array<QString, kSegmentCount> out;
    segments.take(out);
    return out;
}

// The reading: the file's lines and the lines of the card being read that
// its segments are made of (their buffers kept from card to card).
struct VCardReader::Reading {
    Reading(QIODevice& device, VCardDecoding d, qint64 length) : lines(device, length), decoding(d) { }
    Lines lines;
    VCardDecoding decoding;
    bool inCard = false;
    struct Kept {
        ByteText line;
        qsizetype colon = 0;
        bool parameters = false;
        Used used = Used::None;
    };
    std::vector<Kept> kept;
    size_t keptCount = 0;
    ByteText value; // a value in Windows-1252
    QByteArray decoded; // a quoted-printable value's octets
    CardSegments<ByteText> bytesCard;
    std::array<ByteText, kSegmentCount> bytesTaken; // what VCardSegments::bytes views
    CardSegments<QString> textCard;

    // The card's segments from the kept lines as Windows-1252; false when a
    // value needs the text form (a character beyond the code page, another
    // character set, bytes that are not UTF-8).
    bool asBytes(std::array<QByteArrayView, kSegmentCount>& segments)
    {
        CardSegments<ByteText>& card = bytesCard;
        card.clear();
        for (size_t k = 0; k < keptCount; ++k) {
            const Kept& line = kept[k];
            const QByteArrayView head = QByteArrayView(line.line).first(line.colon);
            const ValueCoding coding = line.parameters ? CodingOf(head) : ValueCoding{};
            if (!coding.charset.isEmpty() && !EqualsUpper(coding.charset, "UTF-8"))
                return false;
            value.resize(0);
            if (!coding.binary) {
                QByteArrayView raw = QByteArrayView(line.line).sliced(line.colon + 1);
                if (coding.quotedPrintable) {
                    decoded = QuotedPrintable(raw);
                    raw = decoded;
                }
                if (!Utf8ToAnsi(raw, value))
                    return false;
            }
            card.add(line.used, value, line.used == Used::TEL && line.parameters && HasFaxType(head));
        }
        card.take(bytesTaken);
        for (int k = 0; k < kSegmentCount; ++k)
            segments[size_t(k)] = bytesTaken[size_t(k)];
        return true;
    }
    // The same as text.
    void asText(std::array<QString, kSegmentCount>& segments)
    {
        CardSegments<QString>& card = textCard;
        card.clear();
        for (size_t k = 0; k < keptCount; ++k)
            Add(card, ParseLine(kept[k].line));
        card.take(segments);
    }
};

VCardReader::VCardReader(QIODevice& device, VCardDecoding decoding, qint64 length)
    : reading_(new Reading(device, decoding, length))
{
}

qint64 VCardReader::CardStartNear(QIODevice& device, qint64 from)
{
    // The window: the end of the line before from ("=" CR LF at most) and
    // what follows.
    constexpr qint64 kWindow = 256 * 1024;
    const qint64 start = std::max<qint64>(from - 3, 0);
    if (!device.seek(start))
        return -1;
    const QByteArray window = device.read(kWindow);
    const QByteArrayView begin = "BEGIN:VCARD";
    for (qsizetype i = 0;; ++i) {
        i = window.indexOf(begin, i);
        if (i < 0)
            return -1; // none in the window
        if (i == 0 || start + i < from || window[i - 1] != '\n')
            continue;
        // The line's end, then a line that is not folded onto it.
        qsizetype after = i + begin.size();
        if (after < window.size() && window[after] == '\r')
            ++after;
        if (after + 1 >= window.size() || window[after] != '\n' || window[after + 1] == ' ' ||
            window[after + 1] == '\t')
            continue;
        // The line before, without its end, must not end with "=".
        qsizetype end = i - 1;
        if (end > 0 && window[end - 1] == '\r')
            --end;
        if (end < 1 ? start > 0 : window[end - 1] == '=')
            continue;
        return start + i;
    }
}

VCardReader::~VCardReader()
{
    delete reading_;
}

bool VCardReader::failed() const
{
    return reading_->lines.failed;
}

bool VCardReader::next(VCardSegments& card)
{
    Reading& r = *reading_;
    for (;;) {
        bool begun = r.inCard;
        r.keptCount = 0;
        const auto property = [&](ByteText& line) {
            const Head head = ReadHead(line);
            if (head.colon < 0)
                return;
            const Used used = UsedOf(head.name);
            if (used == Used::None)
                return;
            if (r.keptCount == r.kept.size())
                r.kept.emplace_back();
            Reading::Kept& kept = r.kept[r.keptCount++];
            kept.line.swap(line);
            kept.colon = head.colon;
            kept.parameters = head.parameters;
            kept.used = used;
        };
        if (!NextCard(
                r.lines, r.inCard, [&] { begun = true; }, property))
            return false;
        if (!begun)
            continue;
        card.ansi = r.decoding == VCardDecoding::Bytes && r.asBytes(card.bytes);
        if (!card.ansi)
            r.asText(card.text);
        return true;
    }
}

bool VCardReader::next(std::array<QString, kSegmentCount>& segments)
{
    VCardSegments card;
    if (!next(card))
        return false;
    if (card.ansi)
        for (int k = 0; k < kSegmentCount; ++k)
            segments[size_t(k)] = Ansi::Decode(card.bytes[size_t(k)]);
    else
        segments = std::move(card.text);
    return true;
}
