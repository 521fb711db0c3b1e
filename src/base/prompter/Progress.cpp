/*
 * Computes the fill in 64-bit integers, where the products of int positions cannot overflow.
 */
#include "Progress.h"

#include <cstdint>

int ProgressPercent(int position, int from, int to)
{
    const std::int64_t divisor = std::int64_t(to) - from + 1;
    if (divisor == 0)
        return 0;
    const std::int64_t dividend = (std::int64_t(position) - from + 1) * 100;
    // Round half to even in integers; signs follow the operands.
    std::int64_t q = dividend / divisor;
    std::int64_t r = dividend % divisor;
    // 1 of 8 leaves q 12 and r 4, an exact half, and stays 12; 3 of 8 leaves q 37 and becomes 38.
    if (r != 0) {
        const bool negative = (dividend < 0) != (divisor < 0);
        const std::int64_t twice = 2 * (r < 0 ? -r : r);
        const std::int64_t absDiv = divisor < 0 ? -divisor : divisor;
        if (twice > absDiv || (twice == absDiv && (q % 2) != 0))
            q += negative ? -1 : 1;
    }
    return int(q > 100 ? 100 : q);
}
