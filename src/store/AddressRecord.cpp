#include "AddressRecord.h"

#include "ByteScan.h"
#include "Charset.h"

#include <cstring>

QString SegmentCaption(int seg)
{
    static const std::array<QString, kSegmentCount> captions = {
        QStringLiteral("Titel:"),    QStringLiteral("Vorname:"), QStringLiteral("Nachname:"), QStringLiteral("Anrede:"),
        QStringLiteral("Firma 1:"),  QStringLiteral("Firma 2:"), QStringLiteral("Firma 3:"),  QStringLiteral("Straße:"),
        QStringLiteral("Postfach:"), QStringLiteral("Plz:"),     QStringLiteral("Ort:"),      QStringLiteral("Land:"),
        QStringLiteral("Telefon:"),  QStringLiteral("Telefax:"), QStringLiteral("Notiz:")};
    return seg >= 0 && seg < kSegmentCount ? captions[seg] : QString();
}

qint64 RoundedCount(qint64 length, qint64 unit)
{
    if (length <= 0 || unit <= 0)
        return 0;
    const qint64 whole = length / unit;
    const qint64 rest2 = 2 * (length % unit);
    if (rest2 > unit || (rest2 == unit && (whole % 2) == 1))
        return whole + 1;
    return whole;
}

QString TrimLeadingBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

QString TrimTrailingBlanks(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return text.left(n);
}

QString TrimBlanks(const QString& text)
{
    return TrimLeadingBlanks(TrimTrailingBlanks(text));
}

QByteArrayView BlankTrimmed(QByteArrayView stored)
{
    const qsizetype end = ByteScan::TrimmedLength(stored);
    qsizetype begin = 0;
    while (begin < end && ByteScan::IsFill(stored[begin]))
        ++begin;
    return stored.sliced(begin, end - begin);
}

// Windows-1252 gives one character per byte and keeps NUL and the space, so
// the blanks can go before the bytes are decoded.
QString CleanedSegment(QByteArrayView stored)
{
    QString text = Ansi::Decode(BlankTrimmed(stored));
    text.replace(QChar(u'\0'), QLatin1Char(' '));
    return text;
}

QString CleanedSegment(const AddressRecord& record, AdrSeg seg)
{
    return CleanedSegment(record.rawSegment(int(seg)));
}

void AddressRecord::clear()
{
    bytes.fill(' ');
}

QString AddressRecord::segment(int seg) const
{
    QByteArrayView raw = rawSegment(seg);
    qsizetype n = raw.size();
    while (n > 0 && raw[n - 1] == ' ')
        --n;
    return Ansi::Decode(raw.first(n));
}

QByteArrayView AddressRecord::rawSegment(int seg) const
{
    return QByteArrayView(bytes.data() + SegmentOffset(seg), kSegmentWidth);
}

void AddressRecord::setSegment(int seg, const QString& text)
{
    const QByteArray encoded = Ansi::Encode(QStringView(text).first(std::min<qsizetype>(text.size(), kSegmentWidth)));
    char* slot = bytes.data() + SegmentOffset(seg);
    std::memset(slot, ' ', kSegmentWidth);
    std::memcpy(slot, encoded.constData(), size_t(encoded.size()));
}
