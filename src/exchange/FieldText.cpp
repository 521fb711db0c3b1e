#include "FieldText.h"

#include "Charset.h"
#include "DateText.h"

#include <algorithm>
#include <cmath>

QString DateFieldText(const QDate& date)
{
    return TodayText(date);
}

QString LogicalFieldText(bool value)
{
    return value ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
}

QString NumberFieldText(double value, int decimals)
{
    QString text = decimals >= 0 ? QString::number(value, 'f', decimals) : QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    // No "-0,00" for a value that rounds to zero.
    if (text.startsWith(QLatin1Char('-')) &&
        text.count(QLatin1Char('0')) + text.count(QLatin1Char(',')) == text.size() - 1)
        text.remove(0, 1);
    return text;
}

std::optional<QString> DecimalFieldText(QByteArrayView text, int decimals)
{
    QByteArrayView t = text.trimmed();
    QByteArrayView sign;
    if (!t.isEmpty() && (t.front() == '-' || t.front() == '+')) {
        sign = t.first(t[0] == '-' ? 1 : 0);
        t = t.sliced(1);
    }
    const qsizetype dot = t.indexOf('.');
    QByteArrayView whole = dot < 0 ? t : t.first(dot);
    const QByteArrayView fraction = dot < 0 ? QByteArrayView() : t.sliced(dot + 1);
    const auto digits = [](QByteArrayView v) {
        for (char c : v)
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    if (whole.size() + fraction.size() == 0 || !digits(whole) || !digits(fraction))
        return std::nullopt;
    decimals = std::max(0, decimals);
    if (fraction.size() > decimals) {
        // More digits than the field declares: rounded as a number.
        bool ok = false;
        const double value = QByteArray(text.trimmed().data(), text.trimmed().size()).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        return NumberFieldText(value, decimals);
    }
    while (whole.size() > 1 && whole.front() == '0')
        whole = whole.sliced(1);
    QString out = QString::fromLatin1(sign) + (whole.isEmpty() ? QStringLiteral("0") : QString::fromLatin1(whole));
    if (decimals > 0)
        out += QLatin1Char(',') + QString::fromLatin1(fraction) + QString(decimals - fraction.size(), QLatin1Char('0'));
    bool zero = true;
    for (QChar c : out)
        zero = zero && (c == QLatin1Char('0') || c == QLatin1Char(',') || c == QLatin1Char('-'));
    if (zero && out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    return out;
}

namespace {

// A character as Windows-1252 (Ansi::EncodeChar); the code page is Latin-1
// from 0xA0 on, only the characters below need its table.
char AnsiChar(char16_t u)
{
    return u < 0x80 || (u >= 0xA0 && u <= 0xFF) ? char(u) : Ansi::EncodeChar(QChar(u));
}

} // namespace

void FieldBytes::append(QStringView text)
{
    const qsizetype start = bytes_.size();
    bytes_.resize(start + text.size());
    char* d = bytes_.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = AnsiChar(text[i].unicode());
    ends_.push_back(qsizetype(bytes_.size()));
}

void FieldBytes::appendUtf8(QByteArrayView utf8)
{
    // Each character of a well-formed sequence of one to three bytes is one
    // UTF-16 unit, so one byte here, as QString::fromUtf8 and Ansi::Encode
    // would give it. Anything else (a malformed sequence, a character beyond
    // the BMP, a byte order mark at the start, which fromUtf8 leaves out)
    // goes through them. ASCII is copied as it stands on the way.
    const qsizetype start = bytes_.size();
    bytes_.resize(start + utf8.size());
    char* d = bytes_.data() + start;
    const auto* p = reinterpret_cast<const quint8*>(utf8.data());
    const quint8* end = p + utf8.size();
    const auto continuation = [](quint8 c) { return (c & 0xC0) == 0x80; };
    const auto throughQt = [&] {
        bytes_.resize(start);
        append(QStringView(QString::fromUtf8(utf8)));
    };
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return throughQt();
    while (p < end) {
        const quint8 c = *p;
        if (c < 0x80) {
            *d++ = char(c);
            ++p;
        } else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && continuation(p[1])) {
            *d++ = AnsiChar(char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F)));
            p += 2;
        } else if (c >= 0xE0 && c <= 0xEF && end - p >= 3 && continuation(p[1]) && continuation(p[2]) &&
                   (c != 0xE0 || p[1] >= 0xA0) && (c != 0xED || p[1] < 0xA0)) {
            *d++ = AnsiChar(char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
            p += 3;
        } else {
            return throughQt();
        }
    }
    bytes_.resize(d - bytes_.data());
    ends_.push_back(bytes_.size());
}
