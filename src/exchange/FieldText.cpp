#include "FieldText.h"

#include "Charset.h"
#include "DateText.h"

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

void FieldBytes::append(QStringView text)
{
    const size_t start = bytes_.size();
    bytes_.resize(start + size_t(text.size()));
    char* d = bytes_.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        d[i] = u < 0x80 ? char(u) : Ansi::EncodeChar(text[i]);
    }
    ends_.push_back(qsizetype(bytes_.size()));
}

void FieldBytes::appendUtf8(QByteArrayView utf8)
{
    // ASCII is the same in both; anything else as the text UTF-8 decodes to
    // (a malformed sequence as U+FFFD, so "?").
    for (const char c : utf8)
        if (quint8(c) >= 0x80)
            return append(QStringView(QString::fromUtf8(utf8)));
    append(utf8);
}
