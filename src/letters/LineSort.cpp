#include "LineSort.h"

#include "Charset.h"
#include "MessageText.h"

#include <QByteArray>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int kStackEntries = 17;

// Sorts keys[lo..hi] (and lines alongside) by unsigned byte order.
void SortRange(std::vector<QByteArray>& keys, QStringList& lines, int lo, int hi)
{
    std::pair<int, int> stack[kStackEntries];
    int top = 0;
    for (;;) {
        while (lo < hi) {
            const QByteArray pivot = keys[size_t(lo + (hi - lo) / 2)];
            int i = lo;
            int j = hi;
            while (i <= j) {
                // QByteArray compares as unsigned bytes.
                while (keys[size_t(i)] < pivot)
                    ++i;
                while (pivot < keys[size_t(j)])
                    --j;
                if (i <= j) {
                    std::swap(keys[size_t(i)], keys[size_t(j)]);
                    lines.swapItemsAt(i, j);
                    ++i;
                    --j;
                }
            }
            // [lo, j] and [i, hi]: keep the larger, go on with the smaller.
            int largeLo = lo, largeHi = j, smallLo = i, smallHi = hi;
            if (j - lo < hi - i) {
                largeLo = i;
                largeHi = hi;
                smallLo = lo;
                smallHi = j;
            }
            if (top < kStackEntries) {
                stack[top++] = {largeLo, largeHi};
            } else {
                SortRange(keys, lines, largeLo, largeHi);
            }
            lo = smallLo;
            hi = smallHi;
        }
        if (top == 0)
            return;
        --top;
        lo = stack[top].first;
        hi = stack[top].second;
    }
}

} // namespace

void SortLinesByCode(QStringList& lines)
{
    std::vector<QByteArray> keys;
    keys.reserve(size_t(lines.size()));
    for (const QString& line : lines)
        keys.push_back(Ansi::Encode(line));
    if (lines.size() > 1)
        SortRange(keys, lines, 0, int(lines.size()) - 1);
}

QString SortSelectedLines(const QString& selection)
{
    if (selection.size() <= 1)
        return selection;
    QString text = selection;
    if (!text.endsWith(kCrLf))
        text += kCrLf;
    QStringList lines = text.split(kCrLf, Qt::SkipEmptyParts);
    SortLinesByCode(lines);
    QString out;
    for (const QString& line : lines)
        out += line + kCrLf;
    return out;
}
