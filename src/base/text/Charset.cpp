#include "Charset.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Unicode code point of every byte of a code page, taken from iconv once.
// A byte iconv cannot decode keeps its own value as code point.
std::array<char32_t, 256> DecodeTable(const char* codePage)
{
    std::array<char32_t, 256> table{};
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    for (int b = 0; b < 256; ++b) {
        table[b] = char32_t(b);
        if (cd == iconv_t(-1))
            continue;
        char in = char(b);
        unsigned char out[4] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && outLeft == 0)
            table[b] = char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }
    if (cd != iconv_t(-1))
        iconv_close(cd);
    return table;
}

// Windows-1252 without iconv (which would load two conversion modules at
// the first decoded byte of every run): Latin-1 but for 0x80..0x9F, where
// the five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep
// their own value, as DecodeTable keeps every byte iconv cannot decode.
std::array<char32_t, 256> Windows1252Table()
{
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[size_t(b)] = b >= 0x80 && b < 0xA0 ? char32_t(kHigh[b - 0x80]) : char32_t(b);
    return table;
}

struct CodePage {
    std::array<char32_t, 256> toUnicode;
    std::unordered_map<char32_t, unsigned char> fromUnicode;

    explicit CodePage(const std::array<char32_t, 256>& table) : toUnicode(table)
    {
        for (int b = 255; b >= 0; --b)
            fromUnicode[toUnicode[b]] = static_cast<unsigned char>(b);
    }
    unsigned char encode(char32_t c) const
    {
        auto it = fromUnicode.find(c);
        return it == fromUnicode.end() ? static_cast<unsigned char>('?') : it->second;
    }
};

const CodePage& Windows1252()
{
    static const CodePage page(Windows1252Table());
    return page;
}

const CodePage& Cp850()
{
    static const CodePage page(DecodeTable("CP850"));
    return page;
}

// Byte-to-byte table from one code page to the other.
using ByteTable = std::array<unsigned char, 256>;
ByteTable Translation(const CodePage& from, const CodePage& to)
{
    ByteTable t{};
    for (int b = 0; b < 256; ++b)
        t[b] = to.encode(from.toUnicode[b]);
    return t;
}

// Through plain pointers: QByteArray's operator[] would check for sharing at
// every byte. Both code pages keep the ASCII range, so runs of sixteen (with
// SSE2) or eight bytes below 0x80 (most of an address) are copied as they
// are, and left where they are when converting in place.
void Translate(const char* from, qsizetype size, char* to, const ByteTable& table)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        unsigned high = unsigned(_mm_movemask_epi8(chunk)); // bit k: byte k is 0x80 or above
        if (to != from)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), chunk);
        // Only the few bytes beyond ASCII (an umlaut or two) are looked up.
        for (; high != 0; high &= high - 1) {
            const qsizetype k = i + __builtin_ctz(high);
            to[k] = char(table[static_cast<unsigned char>(from[k])]);
        }
    }
#endif
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        if ((word & 0x8080808080808080u) == 0) {
            std::memcpy(to + i, &word, 8);
            continue;
        }
        for (qsizetype k = i; k < i + 8; ++k)
            to[k] = char(table[static_cast<unsigned char>(from[k])]);
    }
    for (; i < size; ++i)
        to[i] = char(table[static_cast<unsigned char>(from[i])]);
}

QByteArray Translate(QByteArrayView text, const ByteTable& table)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    Translate(text.data(), text.size(), out.data(), table);
    return out;
}

const ByteTable& AnsiToOemTable()
{
    static const ByteTable table = Translation(Windows1252(), Cp850());
    return table;
}

} // namespace

namespace Ansi {

QString Decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral(""); // empty, not null, and nothing allocated
    const auto& table = Windows1252().toUnicode;
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* d = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(char16_t(table[static_cast<unsigned char>(bytes[i])]));
    return s;
}

QByteArray Encode(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = EncodeChar(text[i]);
    return out;
}

char EncodeChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return char(u);
    return char(Windows1252().encode(u));
}

QChar DecodeChar(char byte)
{
    return QChar(char16_t(Windows1252().toUnicode[static_cast<unsigned char>(byte)]));
}

char* WriteUtf8(char* d, QByteArrayView bytes)
{
    // Each byte's UTF-8 sequence (one to three bytes), made once.
    struct Sequence {
        char bytes[3];
        qsizetype size;
    };
    static const std::array<Sequence, 256> kTable = [] {
        std::array<Sequence, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const QByteArray utf8 = QString(DecodeChar(char(b))).toUtf8();
            t[size_t(b)].size = utf8.size();
            std::copy(utf8.begin(), utf8.end(), t[size_t(b)].bytes);
        }
        return t;
    }();
    // Plain ASCII, most of an address, is its own UTF-8.
    bool ascii = true;
    for (const char c : bytes)
        ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return std::copy(bytes.begin(), bytes.end(), d);
    for (const char c : bytes) {
        const Sequence& s = kTable[static_cast<unsigned char>(c)];
        for (qsizetype k = 0; k < s.size; ++k)
            *d++ = s.bytes[k];
    }
    return d;
}

} // namespace Ansi

QByteArray AnsiToOem(QByteArrayView text)
{
    return Translate(text, AnsiToOemTable());
}

void AnsiToOemInPlace(char* bytes, qsizetype size)
{
    Translate(bytes, size, bytes, AnsiToOemTable());
}

QByteArray OemToAnsi(QByteArrayView text)
{
    static const ByteTable table = Translation(Cp850(), Windows1252());
    return Translate(text, table);
}
