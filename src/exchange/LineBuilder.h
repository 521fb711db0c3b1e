#pragma once
// Building the lines of the text exports byte by byte through a plain
// pointer, into room made beforehand: no size check and no allocation per
// byte or per value.
//
// ByteWriter writes at a pointer whose room the caller made (a buffer on
// the stack, the free end of a QByteArray); LineBuilder makes room for the
// most bytes its lines can take at the end of a buffer that every address
// reuses, and cuts the unused rest off when it goes.

#include "ByteScan.h"
#include "Charset.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

// The chunked moves below never touch a byte outside the n they are given
// (tst_linebuilder checks every length), but where a fixed text of fewer than
// sixteen bytes is inlined into them, GCC warns about the branches for longer
// values that it cannot rule out.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif

class ByteWriter {
public:
    explicit ByteWriter(char* at) : p_(at) { }

    char* end() const { return p_; }
    // Goes back to an earlier end (what was written after it is dropped).
    void backTo(char* at) { p_ = at; }
    // Takes in what the caller wrote at end() itself, up to at.
    void advanceTo(char* at) { p_ = at; }

    void put(char c) { *p_++ = c; }
    // A text written in the program: its length known when it is built.
    template <std::size_t size> void put(const char (&text)[size])
    {
        std::memcpy(p_, text, size - 1);
        p_ += size - 1;
    }
    // The values of a record are at most 30 bytes: copied in place by a pair
    // of overlapping moves (no call to a copy routine), longer runs as usual.
    // Never reads or writes outside the n bytes.
    void put(QByteArrayView bytes)
    {
        const char* from = bytes.data();
        const qsizetype n = bytes.size();
        if (n > 32) {
            std::memcpy(p_, from, size_t(n));
            p_ += n;
            return;
        }
        if (n >= 16)
            MovePair<16>(from, n);
        else if (n >= 8)
            MovePair<8>(from, n);
        else if (n >= 4)
            MovePair<4>(from, n);
        else
            for (qsizetype i = 0; i < n; ++i)
                p_[i] = from[i];
        p_ += n;
    }
    // bytes with each NUL as a blank and each special byte as replacement
    // (special 0: none). Most values hold neither: they are looked at once
    // and copied whole.
    void escaped(QByteArrayView bytes, char special = 0, QByteArrayView replacement = {})
    {
#if defined(__SSE2__)
        // A whole stored segment (16 to 32 bytes): looked at and moved as
        // two overlapping chunks of sixteen.
        if (const qsizetype n = bytes.size(); n >= 16 && n <= 32) {
            const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
            const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + n - 16));
            const __m128i nul = _mm_setzero_si128();
            const __m128i mark = _mm_set1_epi8(special);
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(head, nul), _mm_cmpeq_epi8(tail, nul)),
                                              _mm_or_si128(_mm_cmpeq_epi8(head, mark), _mm_cmpeq_epi8(tail, mark)));
            if (_mm_movemask_epi8(hits) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p_), head);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p_ + n - 16), tail);
                p_ += n;
                return;
            }
        } else
#endif
            if (!ByteScan::Contains(bytes, '\0', special))
            return put(bytes);
        escapedEach(bytes, special, replacement);
    }
    // "…" with every quote inside doubled.
    void quoted(QByteArrayView value)
    {
        put('"');
        escaped(value, '"', "\"\"");
        put('"');
    }
    // Windows-1252 bytes as UTF-8 (at most three bytes each).
    void utf8(QByteArrayView bytes)
    {
        p_ = Ansi::WriteUtf8(p_, bytes);
    }
    void number(int value)
    {
        p_ = std::to_chars(p_, p_ + 12, value).ptr;
    }
    // Right-aligned with blanks to width.
    void padded(int value, qsizetype width)
    {
        char digits[12];
        const qsizetype n = std::to_chars(digits, digits + sizeof digits, value).ptr - digits;
        if (n < width)
            p_ = std::fill_n(p_, width - n, ' ');
        p_ = std::copy_n(digits, n, p_);
    }

protected:
    char* p_;

private:
    // The rare value that holds a byte to replace, byte by byte.
    [[gnu::noinline]] void escapedEach(QByteArrayView bytes, char special, QByteArrayView replacement)
    {
        for (const char c : bytes) {
            if (c == '\0')
                *p_++ = ' ';
            else if (c == special && special != 0)
                p_ = std::copy(replacement.begin(), replacement.end(), p_);
            else
                *p_++ = c;
        }
    }
    // Bytes 0..n − 1 of from to p_ as the first and the last width bytes
    // (width <= n <= 2 × width), both read before either is written.
    template <int width> void MovePair(const char* from, qsizetype n)
    {
        char head[width];
        char tail[width];
        std::memcpy(head, from, width);
        std::memcpy(tail, from + n - width, width);
        std::memcpy(p_, head, width);
        std::memcpy(p_ + n - width, tail, width);
    }
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

class LineBuilder : public ByteWriter {
public:
    LineBuilder(QByteArray& out, qsizetype most) : ByteWriter(nullptr), out_(out)
    {
        const qsizetype at = out.size();
        out.resize(at + most);
        p_ = out.data() + at;
    }
    ~LineBuilder() { out_.resize(p_ - out_.constData()); }
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;

private:
    QByteArray& out_;
};
