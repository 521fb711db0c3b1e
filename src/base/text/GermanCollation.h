#pragma once
// The German collation of a sorted list box: alphabetical, case-insensitive
// in the German locale ("Öhringen" among the O's, "müller" next to "Müller").
// It is the order of the help list and of the selection lists, and the order
// the database sort puts the addresses in.
//
// The collation is ICU's German one through QCollator. A Qt built without a
// collator that knows German (the POSIX backend on a system without a German
// locale falls back to code points) gets our own folding instead: lower case,
// umlauts and accents on their base letter, ß as ss, with the accents deciding
// only between otherwise equal texts. Either way texts that compare equal keep
// the order in which they were added: every sort here is stable.

#include <QCollator>
#include <QString>

#include <memory>
#include <vector>

class GermanCollation {
public:
    enum class Collation {
        Locale, // QCollator for German (Germany), case-insensitive
        Folded, // our own folding, compared by code point
    };

    // A precomputed comparison key of one text; compare keys of one order only.
    // Copies share the collator's key; a move takes it over without touching
    // its reference count (QCollatorSortKey itself has no move constructor,
    // so a sort that moves keys about would copy each one at every step).
    class SortKey {
    public:
        // < 0, 0, > 0 as the texts compare.
        int compare(const SortKey& other) const;
        bool operator<(const SortKey& other) const { return compare(other) < 0; }

    private:
        friend class GermanCollation;
        std::shared_ptr<const QCollatorSortKey> collated_;
        QString folded_;
    };

    // The German collation when this Qt provides it, the folding otherwise.
    GermanCollation();
    explicit GermanCollation(Collation collation);

    Collation collation() const { return collation_; }

    int compare(const QString& a, const QString& b) const;
    bool less(const QString& a, const QString& b) const { return compare(a, b) < 0; }
    SortKey key(const QString& text) const;

    // The indices 0..n−1 of texts in list order; equal texts in their given order.
    std::vector<int> sortedOrder(const std::vector<QString>& texts) const;

    // The text the folded collation compares: base letters in lower case,
    // then U+0000 and the lower-case text, so that accents break ties only.
    static QString FoldedText(const QString& text);
    // True when collator sorts German texts alphabetically and ignores case.
    static bool IsGermanCaseInsensitive(const QCollator& collator);

private:
    Collation collation_;
    QCollator collator_;
};
