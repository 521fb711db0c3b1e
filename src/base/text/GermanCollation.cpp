#include "GermanCollation.h"

#include <QLocale>

#include <algorithm>
#include <numeric>

namespace {

QCollator GermanCollator()
{
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

int GermanCollation::SortKey::compare(const SortKey& other) const
{
    if (collated_ && other.collated_)
        return collated_->compare(*other.collated_);
    return folded_.compare(other.folded_);
}

GermanCollation::GermanCollation() : collator_(GermanCollator())
{
    collation_ = IsGermanCaseInsensitive(collator_) ? Collation::Locale : Collation::Folded;
}

GermanCollation::GermanCollation(Collation collation) : collation_(collation), collator_(GermanCollator()) { }

bool GermanCollation::IsGermanCaseInsensitive(const QCollator& collator)
{
    const QString oeh = QStringLiteral("Öhringen");
    return collator.compare(oeh, QStringLiteral("Zwickau")) < 0 &&
           collator.compare(oeh, QStringLiteral("Oberhausen")) > 0 &&
           collator.compare(QStringLiteral("Müller"), QStringLiteral("müller")) == 0 &&
           collator.sortKey(QStringLiteral("ÄPFEL")).compare(collator.sortKey(QStringLiteral("äpfel"))) == 0 &&
           collator.sortKey(QStringLiteral("Äpfel")).compare(collator.sortKey(QStringLiteral("Birne"))) < 0;
}

QString GermanCollation::FoldedText(const QString& text)
{
    const QString lower = text.toCaseFolded();
    const QString decomposed = lower.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(2 * lower.size() + 1);
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c == QChar(0x00DF)) // ß
            folded += QLatin1String("ss");
        else
            folded += c;
    }
    folded += QChar(0);
    folded += lower;
    return folded;
}

int GermanCollation::compare(const QString& a, const QString& b) const
{
    if (collation_ == Collation::Locale)
        return collator_.compare(a, b);
    return FoldedText(a).compare(FoldedText(b));
}

GermanCollation::SortKey GermanCollation::key(const QString& text) const
{
    SortKey k;
    if (collation_ == Collation::Locale)
        k.collated_ = std::make_shared<const QCollatorSortKey>(collator_.sortKey(text));
    else
        k.folded_ = FoldedText(text);
    return k;
}

std::vector<int> GermanCollation::sortedOrder(const std::vector<QString>& texts) const
{
    std::vector<SortKey> keys;
    keys.reserve(texts.size());
    for (const QString& t : texts)
        keys.push_back(key(t));
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    return order;
}
