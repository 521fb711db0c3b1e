#include "LetterTemplate.h"

#include "LabelLayout.h"
#include "PrintGeometry.h"

const std::array<QString, kLetterDistances> kFactoryDistances = {
    QStringLiteral("01,70"), QStringLiteral("01,30"), QStringLiteral("06,00"), QStringLiteral("10,10"),
    QStringLiteral("11,50"), QStringLiteral("13,20"), QStringLiteral("14,00"), QStringLiteral("03,00"),
    QStringLiteral("11,00"), QStringLiteral("03,00"),
};

const std::array<QString, 4> kReferenceLabels = {
    QStringLiteral("Ihre Zeichen"),
    QStringLiteral("Ihre Nachricht vom"),
    QStringLiteral("Unser Zeichen"),
    QStringLiteral("Datum"),
};

LetterTemplate::LetterTemplate() : distances_(kFactoryDistances) { }

LetterTemplate LetterTemplate::NewStoreDefaults(const QString& today)
{
    LetterTemplate t;
    t.setSegment(SegRef4, today);
    t.setSegment(SegSubject, QStringLiteral("Betr.:\t\r\n\t\r\n"));
    t.setSegment(SegSalutation, QStringLiteral("Sehr geehrt"));
    for (int k = 0; k < kLetterDistances; ++k)
        t.restoreFactoryDistance(k);
    return t;
}

QString LetterTemplate::DefaultTitle(const QString& today)
{
    return QStringLiteral("Brief vom ") + today;
}

void LetterTemplate::useTitleInput(const std::optional<QString>& answer)
{
    if (answer && !answer->isEmpty())
        title_ = *answer;
    changed_[SegSender] = true;
}

void LetterTemplate::setSegment(int i, const QString& text)
{
    segments_[size_t(i)] = text;
    changed_[size_t(i)] = true;
}

void LetterTemplate::clearSegments()
{
    for (int i = 0; i < kLetterSegments; ++i)
        setSegment(i, QString());
}

void LetterTemplate::setDistance(int k, const QString& text)
{
    distances_[size_t(k)] = text;
    changed_[SegSender] = true;
}

std::optional<int> DistanceTwips(const QString& text, bool emptyIsNone)
{
    const std::optional<double> cm = MarginCentimetres(text);
    if (!cm)
        return emptyIsNone ? std::nullopt : std::optional<int>(0);
    return int(RoundHalfEven(*cm * kTwipsPerCm));
}
