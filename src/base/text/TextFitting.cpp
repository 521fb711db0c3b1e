/*
 * Cuts the middle out of texts, either once with given head and tail lengths or pass by pass until
 * the caller's measure finds the text narrow enough.
 */
#include "TextFitting.h"

#include <algorithm>

QString ShortenMiddle(const QString& text, int limit, int head, int tail)
{
    if (text.size() <= limit)
        return text;
    return text.left(head) + QStringLiteral("...") + text.right(tail);
}

QString FitText(const QString& text, int width, const std::function<int(const QString&)>& measure)
{
    if (!measure)
        return text;
    QString fitted = text;
    while (measure(fitted) > width) {
        const qsizetype n = fitted.size();
        const qsizetype head = std::max<qsizetype>(n / 3 - 3, 3);
        const qsizetype tail = std::max<qsizetype>(n / 2 - 2, 0);
        const QString shorter = fitted.left(head) + QStringLiteral("...") + fitted.right(tail);
        // 9 characters become 3+3+2 = 8, and 8 give 8 again: without this check a very small width
        // would loop forever.
        if (shorter.size() >= n)
            break; // as short as the rule makes it
        fitted = shorter;
    }
    return fitted;
}
