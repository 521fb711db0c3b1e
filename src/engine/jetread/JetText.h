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

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Where a value's UTF-8 goes: the free room at the end of the output, as
// much as libmdb's buffer leaves (`left` bytes).
class Writer {
public:
    // Room for `most` bytes at the end of out, of which `left` may be used.
    Writer(std::string& out, std::size_t most, std::size_t left) : out_(out), at_(out.size())
    {
        out.resize(at_ + std::min(most, left));
        p_ = out.data() + at_;
        end_ = out.data() + out.size();
    }
    ~Writer() { out_.resize(std::size_t(p_ - out_.data())); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // One UCS-2 code unit as libmdb's iconv takes it; false where the value
    // ends (a NUL, or the buffer full).
    bool ucs2(std::uint32_t c)
    {
        if (c < 0x80) {
            if (c == 0 || p_ == end_)
                return false;
            *p_++ = char(c);
        } else if (c < 0x800) {
            if (end_ - p_ < 2)
                return false;
            *p_++ = char(0xC0 | (c >> 6));
            *p_++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) { // a surrogate: iconv refuses it
            if (p_ == end_)
                return false;
            *p_++ = '?';
        } else {
            if (end_ - p_ < 3)
                return false;
            *p_++ = char(0xE0 | (c >> 12));
            *p_++ = char(0x80 | ((c >> 6) & 0x3F));
            *p_++ = char(0x80 | (c & 0x3F));
        }
        return true;
    }
    // Copies up to eight bytes at a time while they are ASCII without a NUL
    // and fit; returns how many it copied.
    std::size_t ascii(const unsigned char* src, std::size_t n)
    {
        constexpr std::uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
        std::size_t done = 0;
        while (n - done >= 8 && end_ - p_ >= 8) {
            std::uint64_t v;
            std::memcpy(&v, src + done, 8);
            if ((v & kHigh) != 0 || ((v - kOnes) & ~v & kHigh) != 0) // a byte from 0x80 on, or a NUL
                break;
            std::memcpy(p_, src + done, 8);
            p_ += 8;
            done += 8;
        }
        return done;
    }
    // The UTF-8 of one Jet 3 byte (length 0: iconv has none, '?').
    bool bytes(const char* utf8, std::size_t length)
    {
        if (length == 0) {
            utf8 = "?";
            length = 1;
        }
        if (std::size_t(end_ - p_) < length)
            return false;
        for (std::size_t i = 0; i < length; ++i)
            *p_++ = utf8[i];
        return true;
    }

private:
    std::string& out_;
    std::size_t at_;
    char* p_ = nullptr;
    char* end_ = nullptr;
};

// A Jet 4 text value of n bytes; appends to out. Each byte gives at most
// two bytes of UTF-8 (a compressed character below U+0100 two, a two-byte
// character three).
inline void Jet4ToUtf8(const unsigned char* src, std::size_t n, std::size_t capacity, std::string& out)
{
    if (capacity == 0)
        return;
    Writer w(out, 2 * n, capacity - 1);
    if (n >= 2 && src[0] == 0xFF && src[1] == 0xFE) {
        bool compressed = true;
        for (std::size_t i = 2; i < n;) {
            if (src[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                i += w.ascii(src + i, n - i);
                if (i < n && src[i] != 0) {
                    if (!w.ucs2(src[i]))
                        return;
                    ++i;
                }
            } else if (n - i >= 2) {
                if (!w.ucs2(std::uint32_t(src[i]) | std::uint32_t(src[i + 1]) << 8))
                    return;
                i += 2;
            } else {
                return;
            }
        }
        return;
    }
    for (std::size_t i = 0; i + 1 < n; i += 2)
        if (!w.ucs2(std::uint32_t(src[i]) | std::uint32_t(src[i + 1]) << 8))
            return;
}

// A Jet 3 text value of n bytes in the table's code page; appends to out.
inline void Jet3ToUtf8(const ByteTable& table, const unsigned char* src, std::size_t n, std::size_t capacity,
                       std::string& out)
{
    if (capacity == 0)
        return;
    Writer w(out, 3 * n, capacity - 1);
    for (std::size_t i = 0; i < n && src[i] != 0; ++i)
        if (!w.bytes(table.utf8[src[i]].data(), table.length[src[i]]))
            return;
}

} // namespace JetText
