#pragma once
// Text values of a Jet file in UTF-8, byte for byte as libmdb gives them
// (mdb_unicode2ascii, which converts through iconv into a buffer of a given
// size), for the forms that convert one character at a time. The reader
// uses these in place of libmdb's conversion; whatever they do not cover
// still goes through libmdb.
//
// The bytes of a text value:
//
//   Jet 3   one byte a character in the file's code page (here Windows-1252)
//   Jet 4   UCS-2 little endian, two bytes a character; or, when the value
//           starts with FF FE, "compressed": after those two bytes a run of
//           one byte a character (the low byte, the high byte 00), a 00
//           byte switching to a run of two-byte characters and the next
//           00 byte back, and so on. libmdb takes a 00 as the switch even
//           where a two-byte character would start with it, and drops an
//           odd byte at the end.
//
// libmdb's result, into a buffer of `capacity` bytes: at most capacity - 1
// bytes of whole characters (iconv stops at the first that does not fit);
// a character iconv cannot convert (a Windows-1252 byte without a
// character, a UCS-2 surrogate) becomes '?', when a byte is left for it.
// The reader cuts the result at its first NUL, as libmdb's bound columns
// do; these functions stop there too.

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace JetText {

// The UTF-8 bytes of each byte of a Jet 3 code page; length 0 where iconv
// has no character for the byte.
struct ByteTable {
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<std::uint8_t, 256> length{};
};

// Fills the table from libmdb's own converter (a one-byte code page into
// UTF-8), one byte at a time; leaves the converter in its initial state.
inline void FillByteTable(iconv_t converter, ByteTable& table)
{
    for (int b = 0; b < 256; ++b) {
        char in = char(b);
        char* inPtr = &in;
        char* outPtr = table.utf8[std::size_t(b)].data();
        std::size_t inLeft = 1, outLeft = 4;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        const bool converted = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != std::size_t(-1) && inLeft == 0;
        table.length[std::size_t(b)] = converted ? std::uint8_t(4 - outLeft) : 0;
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
}

// Appends one code point's UTF-8 (at most U+FFFF) when it fits in `left`
// bytes; false (nothing appended) when it does not.
inline bool PutCodeUnit(std::uint32_t c, std::string& out, std::size_t& left)
{
    char b[3];
    std::size_t n;
    if (c < 0x80) {
        b[0] = char(c);
        n = 1;
    } else if (c < 0x800) {
        b[0] = char(0xC0 | (c >> 6));
        b[1] = char(0x80 | (c & 0x3F));
        n = 2;
    } else {
        b[0] = char(0xE0 | (c >> 12));
        b[1] = char(0x80 | ((c >> 6) & 0x3F));
        b[2] = char(0x80 | (c & 0x3F));
        n = 3;
    }
    if (n > left)
        return false;
    out.append(b, n);
    left -= n;
    return true;
}

// One UCS-2 code unit as libmdb's iconv takes it; false where the value ends
// (a NUL, or the buffer full).
inline bool PutUcs2(std::uint32_t c, std::string& out, std::size_t& left)
{
    if (c == 0)
        return false;
    if (c >= 0xD800 && c < 0xE000) { // a surrogate: iconv refuses it
        if (left == 0)
            return false;
        out += '?';
        --left;
        return true;
    }
    return PutCodeUnit(c, out, left);
}

// A Jet 4 text value of n bytes; appends to out.
inline void Jet4ToUtf8(const unsigned char* src, std::size_t n, std::size_t capacity, std::string& out)
{
    if (capacity == 0)
        return;
    std::size_t left = capacity - 1;
    if (n >= 2 && src[0] == 0xFF && src[1] == 0xFE) {
        bool compressed = true;
        for (std::size_t i = 2; i < n;) {
            if (src[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                if (!PutUcs2(src[i], out, left))
                    return;
                ++i;
            } else if (n - i >= 2) {
                if (!PutUcs2(std::uint32_t(src[i]) | std::uint32_t(src[i + 1]) << 8, out, left))
                    return;
                i += 2;
            } else {
                return;
            }
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < n; i += 2)
        if (!PutUcs2(std::uint32_t(src[i]) | std::uint32_t(src[i + 1]) << 8, out, left))
            return;
}

// A Jet 3 text value of n bytes in the table's code page; appends to out.
inline void Jet3ToUtf8(const ByteTable& table, const unsigned char* src, std::size_t n, std::size_t capacity,
                       std::string& out)
{
    if (capacity == 0)
        return;
    std::size_t left = capacity - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = src[i];
        if (b == 0)
            return;
        const std::size_t len = table.length[b];
        if (len == 0) {
            if (left == 0)
                return;
            out += '?';
            --left;
            continue;
        }
        if (len > left)
            return;
        out.append(table.utf8[b].data(), len);
        left -= len;
    }
}

} // namespace JetText
