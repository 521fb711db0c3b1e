#pragma once
// The scans the exports make over every stored segment (30 bytes) of every
// address: where its text ends before the blank fill, whether it holds a
// byte that needs escaping, and where the next of two bytes is (a line's end
// in what the imports read). Sixteen bytes at a time where the processor has
// SSE2 (every x86-64 one), byte by byte elsewhere and for runs shorter than
// sixteen bytes. Never reads outside the bytes given: runs of sixteen or more
// are read in overlapping chunks of sixteen ending at the last byte.

#include <QByteArrayView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ByteScan {

// A blank or a NUL (record space never written): the fill of a segment.
constexpr bool IsFill(char c)
{
    return (static_cast<unsigned char>(c) & 0xDF) == 0;
}

#if defined(__SSE2__)
namespace detail {
inline __m128i Load(const char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
// Bit k set where byte k of the chunk is no fill.
inline unsigned TextMask(const char* at)
{
    const __m128i fill = _mm_cmpeq_epi8(_mm_and_si128(Load(at), _mm_set1_epi8(char(0xDF))), _mm_setzero_si128());
    return ~unsigned(_mm_movemask_epi8(fill)) & 0xFFFFu;
}
// Bit k set where byte k of the chunk is a or b.
inline unsigned MatchMask(const char* at, char a, char b)
{
    const __m128i chunk = Load(at);
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(a)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(b)));
    return unsigned(_mm_movemask_epi8(hit));
}
// One more than the index of the highest bit set (mask not 0).
inline qsizetype EndOf(unsigned mask)
{
    return 32 - __builtin_clz(mask);
}
} // namespace detail
#endif

// The length of bytes without the blanks and NULs at its end.
inline qsizetype TrimmedLength(QByteArrayView bytes)
{
    const char* p = bytes.data();
    qsizetype end = bytes.size();
#if defined(__SSE2__)
    if (end >= 16) {
        while (end >= 16) {
            const qsizetype start = end - 16;
            if (const unsigned mask = detail::TextMask(p + start))
                return start + detail::EndOf(mask);
            end = start;
        }
        // Bytes 0 .. end − 1 are left; the chunk at 0 reaches over them into
        // bytes already known to be fill.
        const unsigned mask = detail::TextMask(p) & ((1u << end) - 1u);
        return mask != 0 ? detail::EndOf(mask) : 0;
    }
#endif
    while (end > 0 && IsFill(p[end - 1]))
        --end;
    return end;
}

// Whether bytes holds a byte a or b.
inline bool Contains(QByteArrayView bytes, char a, char b)
{
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
#if defined(__SSE2__)
    if (n >= 16) {
        for (qsizetype at = 0; at + 16 < n; at += 16)
            if (detail::MatchMask(p + at, a, b) != 0)
                return true;
        return detail::MatchMask(p + n - 16, a, b) != 0;
    }
#endif
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] == a || p[i] == b)
            return true;
    return false;
}

// The place of the first byte a or b in bytes, its size when there is none.
inline qsizetype IndexOfEither(QByteArrayView bytes, char a, char b)
{
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype at = 0;
#if defined(__SSE2__)
    for (; at + 16 <= n; at += 16)
        if (const unsigned mask = detail::MatchMask(p + at, a, b))
            return at + __builtin_ctz(mask);
#endif
    for (; at < n; ++at)
        if (p[at] == a || p[at] == b)
            return at;
    return n;
}

} // namespace ByteScan
