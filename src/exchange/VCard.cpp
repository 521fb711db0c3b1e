#include "VCard.h"

#include "ByteScan.h"
#include "Charset.h"
#include "LineBuilder.h"
#include "MessageText.h"

#include <QBuffer>
#include <QStringDecoder>

#include <algorithm>

#include <array>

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

// The parts that are not all white space, trimmed, separator between.
QString Joined(std::initializer_list<QStringView> parts, QStringView separator)
{
    QString out;
    bool first = true;
    for (const QStringView p : parts) {
        const QStringView kept = p.trimmed();
        if (kept.isEmpty())
            continue;
        if (!first)
            out += separator;
        out += kept;
        first = false;
    }
    return out;
}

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

// The property name of a content line as written (group left out, case
// kept); empty when the line has no ":".
QByteArrayView PropertyName(QByteArrayView line, qsizetype colon)
{
    if (colon < 0)
        return {};
    QByteArrayView name = line.first(colon);
    if (const qsizetype semicolon = name.indexOf(';'); semicolon >= 0)
        name = name.first(semicolon);
    name = TrimmedLine(name);
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.sliced(dot + 1); // the group
    return name;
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

// A content line parsed; with wanted, a line whose property name it does
// not want gives a property without a name, its parameters and value not
// read.
using WantedFn = bool (*)(QByteArrayView name);
VCardProperty ParseLine(QByteArrayView line, WantedFn wanted = nullptr)
{
    VCardProperty p;
    const qsizetype colon = ValueStart(line);
    if (colon < 0)
        return p;
    const QByteArrayView name = PropertyName(line, colon);
    if (wanted && !wanted(name))
        return p;
    p.name = UpperName(name);
    QString charset;
    bool qp = false;
    bool binary = false;
    const QByteArrayView head = line.first(colon);
    for (qsizetype at = head.indexOf(';'); at >= 0;) {
        const qsizetype next = head.indexOf(';', at + 1);
        const QByteArrayView param = TrimmedLine(head.sliced(at + 1, (next < 0 ? head.size() : next) - at - 1));
        at = next;
        const qsizetype eq = param.indexOf('=');
        QString key = eq < 0 ? QStringLiteral("TYPE") : QString::fromLatin1(param.first(eq)).toUpper();
        QString value = QString::fromLatin1(eq < 0 ? param : param.sliced(eq + 1));
        if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')) && value.size() >= 2)
            value = value.mid(1, value.size() - 2);
        if (eq < 0 && (value.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0 ||
                       value.compare(QLatin1String("BASE64"), Qt::CaseInsensitive) == 0))
            key = QStringLiteral("ENCODING");
        if (key == QLatin1String("ENCODING")) {
            qp = value.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0;
            binary = !qp && value.compare(QLatin1String("8BIT"), Qt::CaseInsensitive) != 0 &&
                     value.compare(QLatin1String("7BIT"), Qt::CaseInsensitive) != 0;
        } else if (key == QLatin1String("CHARSET")) {
            charset = value;
        }
        p.parameters.append({key, value});
    }
    if (binary)
        return p; // photos and sounds carry no text
    const QByteArrayView value = line.sliced(colon + 1);
    p.value = qp ? DecodeText(QuotedPrintable(value), charset) : DecodeText(value, charset);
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

// A segment's bytes as the card writes them: record space never written
// (NUL) as blank, the trailing blanks left out; held in a buffer of its own.
struct SegmentBytes {
    char bytes[kSegmentWidth];
    qsizetype size = 0;
    QByteArrayView view() const { return QByteArrayView(bytes, size); }
};

SegmentBytes BytesOf(RecordView record, AdrSeg seg)
{
    SegmentBytes s;
    const QByteArrayView raw = record.rawSegment(seg);
    s.size = ByteScan::TrimmedLength(raw);
    for (qsizetype i = 0; i < s.size; ++i)
        s.bytes[i] = raw[i] == '\0' ? ' ' : raw[i];
    return s;
}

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

// A value in UTF-8 with the text escapes: backslash, comma, semicolon, and
// every line break (CR LF, LF or CR) as "\\n". At most three bytes for each
// of v's. One pass, each byte written from a table made once.
void AppendEscaped(ByteWriter& line, QByteArrayView v)
{
    struct Written {
        char bytes[3];
        quint8 size; // 0: a line break
    };
    static const std::array<Written, 256> kWritten = [] {
        std::array<Written, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            Written& w = t[size_t(b)];
            if (c == '\\' || c == ',' || c == ';') {
                w = {{'\\', c, 0}, 2};
            } else if (c != '\r' && c != '\n') {
                w.size = quint8(Ansi::WriteUtf8(w.bytes, QByteArrayView(&c, 1)) - w.bytes);
            }
        }
        return t;
    }();
    char* d = line.end();
    for (qsizetype i = 0; i < v.size(); ++i) {
        const Written& w = kWritten[quint8(v[i])];
        if (w.size == 0) {
            if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n')
                ++i;
            *d++ = '\\';
            *d++ = 'n';
            continue;
        }
        for (int k = 0; k < w.size; ++k)
            *d++ = w.bytes[k];
    }
    line.advanceTo(d);
}

// The parts that are not all white space, trimmed, with one blank between.
void AppendJoined(ByteWriter& line, std::initializer_list<QByteArrayView> parts)
{
    bool first = true;
    for (QByteArrayView p : parts) {
        p = TrimmedBytes(p);
        if (p.isEmpty())
            continue;
        if (!first)
            line.put(' ');
        AppendEscaped(line, p);
        first = false;
    }
}

// A content line, folded: no physical line longer than 75 octets, never
// inside a UTF-8 sequence. At most bytes.size() × 76 / 74 + 2 bytes.
void AppendFolded(ByteWriter& out, QByteArrayView bytes)
{
    qsizetype start = 0;
    qsizetype room = kFoldAt;
    while (bytes.size() - start > room) {
        qsizetype end = start + room;
        while (end > start && (quint8(bytes[end]) & 0xC0) == 0x80)
            --end;
        out.put(bytes.sliced(start, end - start));
        out.put("\r\n ");
        start = end;
        room = kFoldAt - 1;
    }
    out.put(bytes.sliced(start));
    out.put("\r\n");
}

// The longest content line: ADR with five values of 30 bytes, each at most
// three bytes in UTF-8 or as an escape, and its separators.
constexpr qsizetype kMostLine = 16 + 5 * 3 * kSegmentWidth + 8;
// The longest card: its fixed lines and every content line folded.
constexpr qsizetype kMostCard = 64 + 8 * (kMostLine * 76 / 74 + 4);

} // namespace

void AppendVCard(QByteArray& out, RecordView record, VCardVersion version)
{
    const bool v4 = version == VCardVersion::V40;
    std::array<SegmentBytes, kSegmentCount> seg;
    for (int i = 0; i < kSegmentCount; ++i)
        seg[size_t(i)] = BytesOf(record, AdrSeg(i));
    const auto at = [&](AdrSeg s) { return seg[size_t(s)].view(); };

    LineBuilder card(out, kMostCard);
    // Each content line is built here, then folded into the card.
    char buffer[kMostLine];
    ByteWriter line(buffer);
    const auto emitLine = [&] {
        AppendFolded(card, QByteArrayView(buffer, line.end() - buffer));
        line.backTo(buffer);
    };
    card.put("BEGIN:VCARD\r\n");
    card.put(v4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n");
    line.put("N:");
    AppendEscaped(line, at(AdrSeg::Nachname));
    line.put(';');
    AppendEscaped(line, at(AdrSeg::Vorname));
    line.put(";;");
    AppendEscaped(line, at(AdrSeg::Titel));
    line.put(';');
    emitLine();

    line.put("FN:");
    const char* nameStart = line.end();
    AppendJoined(line, {at(AdrSeg::Titel), at(AdrSeg::Vorname), at(AdrSeg::Nachname)});
    if (line.end() == nameStart)
        AppendJoined(line, {at(AdrSeg::Firma1), at(AdrSeg::Firma2), at(AdrSeg::Firma3)});
    emitLine();

    int orgParts = 3;
    while (orgParts > 0 && at(AdrSeg(int(AdrSeg::Firma1) + orgParts - 1)).isEmpty())
        --orgParts;
    if (orgParts > 0) {
        line.put("ORG:");
        for (int i = 0; i < orgParts; ++i) {
            if (i > 0)
                line.put(';');
            AppendEscaped(line, at(AdrSeg(int(AdrSeg::Firma1) + i)));
        }
        emitLine();
    }
    if (!at(AdrSeg::Postfach).isEmpty() || !at(AdrSeg::Strasse).isEmpty() || !at(AdrSeg::Ort).isEmpty() ||
        !at(AdrSeg::Plz).isEmpty() || !at(AdrSeg::Land).isEmpty()) {
        line.put("ADR:");
        AppendEscaped(line, at(AdrSeg::Postfach));
        line.put(";;");
        AppendEscaped(line, at(AdrSeg::Strasse));
        line.put(';');
        AppendEscaped(line, at(AdrSeg::Ort));
        line.put(";;");
        AppendEscaped(line, at(AdrSeg::Plz));
        line.put(';');
        AppendEscaped(line, at(AdrSeg::Land));
        emitLine();
    }
    const auto property = [&](QByteArrayView name, AdrSeg s) {
        if (at(s).isEmpty())
            return;
        line.put(name);
        AppendEscaped(line, at(s));
        emitLine();
    };
    property(v4 ? "TEL;TYPE=voice:" : "TEL;TYPE=VOICE:", AdrSeg::Telefon);
    property(v4 ? "TEL;TYPE=fax:" : "TEL;TYPE=FAX:", AdrSeg::Telefax);
    property("NOTE:", AdrSeg::Notiz);
    property("X-VENNACOR-ANREDE:", AdrSeg::Anrede);
    card.put("END:VCARD\r\n");
}

// The logical lines of a file: physical lines (ended by CR LF, LF or CR;
// the last one, possibly empty, after the last end), a byte order mark
// left out, folded lines and quoted-printable soft breaks joined. Whether a
// line is quoted-printable is decided once, on its head (the text before
// the first ":" outside quotes), which is scanned only once.
struct VCardReader::Lines {
    explicit Lines(QIODevice& d) : device(d) { }

    QIODevice& device;
    QByteArray block;
    qsizetype at = 0;
    bool ended = false;
    bool failed = false;
    bool finalGiven = false;
    bool firstLine = true;
    // The logical line being joined.
    QByteArray current;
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
            block.resize(64 * 1024);
            const qint64 got = device.read(block.data(), block.size());
            if (got <= 0) {
                failed = failed || got < 0;
                ended = true;
                block.clear();
                at = 0;
                return -1;
            }
            block.resize(got);
            at = 0;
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
    bool physical(QByteArray& out, qsizetype room, bool& any, bool& cutHere)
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
            const char* end = std::find_if(from, blockEnd, [](char c) { return c == '\n' || c == '\r'; });
            if (end > from) {
                firstLine = false;
                any = true;
                append(out, room, cutHere, QByteArrayView(from, end));
            }
            at = end - block.constData();
            if (end == blockEnd)
                continue; // the line goes on in the next block
            const int c = get();
            if (c == '\r' && peek() == '\n')
                get();
            return true;
        }
    }
    static void append(QByteArray& out, qsizetype room, bool& cutHere, QByteArrayView bytes)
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
                    quotedPrintable = headScanned > 0 &&
                                      current.left(headScanned).toUpper().contains("QUOTED-PRINTABLE");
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

    // The next logical line into line; false at the end. The buffers of
    // line, the line being joined and the physical line are swapped round,
    // so that reading allocates only while lines grow.
    QByteArray physicalLine;
    bool next(QByteArray& line)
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
bool IsLine(const QByteArray& line, QByteArrayView text)
{
    return line.size() < 64 && EqualsUpper(TrimmedLine(line), text);
}

// Card by card: begin() at BEGIN:VCARD, property() for every content line
// inside, end() at END:VCARD or where the file ends inside a card.
template <typename Begin, typename Property>
bool NextCard(VCardReader::Lines& lines, bool& inCard, const Begin& begin, const Property& property,
              WantedFn wanted = nullptr)
{
    QByteArray line;
    while (lines.next(line)) {
        if (IsLine(line, "BEGIN:VCARD")) {
            if (inCard)
                return true; // the card before had no end: it ends here
            begin();
            inCard = true;
        } else if (IsLine(line, "END:VCARD")) {
            if (inCard) {
                inCard = false;
                return true;
            }
        } else if (inCard && !TrimmedLine(line).isEmpty()) {
            VCardProperty p = ParseLine(line, wanted);
            if (!p.name.isEmpty())
                property(std::move(p));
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
    VCardReader::Lines lines(buffer);
    QList<VCardCard> cards;
    bool inCard = false;
    for (;;) {
        VCardCard card;
        bool begun = inCard;
        if (!NextCard(
                lines, inCard, [&] { begun = true; }, [&](VCardProperty&& p) { card.properties.append(std::move(p)); }))
            break;
        if (begun)
            cards.append(std::move(card));
    }
    return cards;
}

QString VCardText(const QString& value)
{
    if (!value.contains(QLatin1Char('\\')))
        return value;
    return VCardText(QStringView(value));
}

QString VCardText(QStringView value)
{
    QString out(value.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar c = value[++i];
            *d++ = c == QLatin1Char('n') || c == QLatin1Char('N') ? QChar(u'\n') : c;
        } else {
            *d++ = value[i];
        }
    }
    out.truncate(d - out.constData());
    return out;
}

QStringList VCardComponents(const QString& value)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\')) {
            ++i;
        } else if (value[i] == QLatin1Char(';')) {
            parts << VCardText(QStringView(value).sliced(start, i - start));
            start = i + 1;
        }
    }
    parts << VCardText(QStringView(value).sliced(start));
    return parts;
}

namespace {

// The segments of a card, filled property by property (see SegmentsOfCard).
class CardSegments {
public:
    // The properties add() reads (by their name as written).
    static bool Uses(QByteArrayView name)
    {
        for (const QByteArrayView used : kUsedNames)
            if (EqualsUpper(name, used))
                return true;
        return false;
    }
    void add(const VCardProperty& p)
    {
        const auto set = [&](AdrSeg seg, const QString& v) { s_[size_t(seg)] = v; };
        const auto at = [](const QStringList& parts, int i) { return i < parts.size() ? parts[i] : QString(); };
        if (p.name == QLatin1String("N") && !haveName_) {
            const QStringList n = VCardComponents(p.value);
            set(AdrSeg::Nachname, OneLine(at(n, 0)));
            set(AdrSeg::Vorname, OneLine(Joined({at(n, 1), at(n, 2)}, QStringLiteral(" "))));
            set(AdrSeg::Titel, OneLine(at(n, 3)));
            haveName_ = !(at(n, 0).isEmpty() && at(n, 1).isEmpty() && at(n, 2).isEmpty() && at(n, 3).isEmpty());
        } else if (p.name == QLatin1String("FN")) {
            fullName_ = OneLine(VCardText(p.value));
        } else if (p.name == QLatin1String("ORG") && !haveOrg_) {
            const QStringList o = VCardComponents(p.value);
            set(AdrSeg::Firma1, OneLine(at(o, 0)));
            set(AdrSeg::Firma2, OneLine(at(o, 1)));
            set(AdrSeg::Firma3, OneLine(at(o, 2)));
            haveOrg_ = true;
        } else if (p.name == QLatin1String("ADR")) {
            const QStringList a = VCardComponents(p.value);
            if (!haveAdr_) {
                set(AdrSeg::Postfach, OneLine(at(a, 0)));
                set(AdrSeg::Strasse, OneLine(Joined({at(a, 1), at(a, 2)}, QStringLiteral(" "))));
                set(AdrSeg::Ort, OneLine(at(a, 3)));
                set(AdrSeg::Plz, OneLine(at(a, 5)));
                set(AdrSeg::Land, OneLine(at(a, 6)));
                haveAdr_ = true;
            } else {
                const QString more = Joined({at(a, 0), Joined({at(a, 1), at(a, 2)}, QStringLiteral(" ")),
                                             Joined({at(a, 5), at(a, 3)}, QStringLiteral(" ")), at(a, 6)},
                                            QStringLiteral(", "));
                if (!more.isEmpty())
                    extra(OneLine(more));
            }
        } else if (p.name == QLatin1String("TEL")) {
            QString number = OneLine(VCardText(p.value));
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            const bool fax = p.hasType(QLatin1String("fax"));
            if (fax && !haveFax_) {
                set(AdrSeg::Telefax, number);
                haveFax_ = true;
            } else if (!fax && !haveTel_) {
                set(AdrSeg::Telefon, number);
                haveTel_ = true;
            } else if (!number.isEmpty()) {
                extra((fax ? QStringLiteral("Fax: ") : QStringLiteral("Tel.: ")) + number);
            }
        } else if (p.name == QLatin1String("EMAIL")) {
            const QString mail = OneLine(VCardText(p.value));
            if (!mail.isEmpty())
                extra(QStringLiteral("E-Mail: ") + mail);
        } else if (p.name == QLatin1String("NOTE") && !haveNote_) {
            set(AdrSeg::Notiz, OneLine(VCardText(p.value)));
            haveNote_ = true;
        } else if (p.name == QLatin1String("X-VENNACOR-ANREDE")) {
            set(AdrSeg::Anrede, OneLine(VCardText(p.value)));
        }
    }

    std::array<QString, kSegmentCount> take()
    {
        if (!haveName_ && !haveOrg_)
            s_[size_t(AdrSeg::Nachname)] = fullName_;
        if (!extras_.isEmpty()) {
            QString& note = s_[size_t(AdrSeg::Notiz)];
            note = note.isEmpty() ? extras_ : note + QStringLiteral("; ") + extras_;
        }
        std::array<QString, kSegmentCount> out = std::move(s_);
        *this = CardSegments();
        return out;
    }

private:
    // A line break inside a value becomes a blank: a segment is one line.
    static QString OneLine(QString v)
    {
        if (!v.contains(QLatin1Char('\n')))
            return v;
        v.replace(kCrLf, QStringLiteral(" "));
        v.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return v;
    }
    // The extras joined by "; ", at most kMaxVCardExtras characters.
    void extra(const QString& text)
    {
        if (extrasCut_)
            return;
        if (!extras_.isEmpty())
            extras_ += QStringLiteral("; ");
        extras_ += text;
        if (extras_.size() > kMaxVCardExtras) {
            extras_.truncate(kMaxVCardExtras);
            extras_ += QChar(0x2026);
            extrasCut_ = true;
        }
    }

    std::array<QString, kSegmentCount> s_;
    QString extras_;
    bool extrasCut_ = false;
    bool haveName_ = false, haveOrg_ = false, haveAdr_ = false, haveTel_ = false, haveFax_ = false, haveNote_ = false;
    QString fullName_;
};

} // namespace

std::array<QString, kSegmentCount> SegmentsOfCard(const VCardCard& card)
{
    CardSegments segments;
    for (const VCardProperty& p : card.properties)
        segments.add(p);
    return segments.take();
}

VCardReader::VCardReader(QIODevice& device) : lines_(new Lines(device)) { }

VCardReader::~VCardReader()
{
    delete lines_;
}

bool VCardReader::failed() const
{
    return lines_->failed;
}

bool VCardReader::next(std::array<QString, kSegmentCount>& segments)
{
    for (;;) {
        CardSegments card;
        bool begun = inCard_;
        if (!NextCard(
                *lines_, inCard_, [&] { begun = true; }, [&](VCardProperty&& p) { card.add(p); }, &CardSegments::Uses))
            return false;
        if (begun) {
            segments = card.take();
            return true;
        }
    }
}
