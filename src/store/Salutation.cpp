#include "Salutation.h"

#include "Database.h"
#include "FileHelpers.h"

#include <array>

namespace {

// Only the space character counts: a segment is padded with spaces, and other
// white space typed or imported into it is part of the text.
QString TrimLeft(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

QString TrimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString Trim(const QString& s)
{
    return TrimLeft(TrimRight(s));
}

// A segment as the recipient block uses it: NUL characters (record space never
// written) become spaces, then the spaces on both sides go.
QString Cleaned(const AddressRecord& record, AdrSeg seg)
{
    QString text = record.segment(seg);
    text.replace(QChar(u'\0'), QLatin1Char(' '));
    return Trim(text);
}

} // namespace

std::optional<QString> ProposeAnrede(AnredeAutomatikMode mode, const QString& titel, const QString& vorname,
                                     const QString& nachname)
{
    // Every test of the title is a case-sensitive substring test.
    const auto has = [&titel](const char* word) { return titel.contains(QLatin1String(word)); };
    const auto proposal = [](const QString& text) -> std::optional<QString> {
        if (text.isEmpty())
            return std::nullopt;
        return text;
    };

    switch (mode) {
    case AnredeAutomatikMode::Deaktiviert:
        return std::nullopt;

    case AnredeAutomatikMode::Vorname: {
        // The ending alone; "Herrn und Frau" passes both tests and ends without one.
        QString ending;
        if (has("Frau"))
            ending = QStringLiteral("e");
        if (has("Herr"))
            ending = QStringLiteral("er");
        if (has("Herrn und Frau"))
            ending.clear();
        const QString first = Trim(vorname);
        if (first.isEmpty())
            return std::nullopt;
        return ending + QLatin1Char(' ') + first;
    }

    case AnredeAutomatikMode::Titel:
    case AnredeAutomatikMode::TitelNachname:
        break;
    }

    if (titel.isEmpty())
        return std::nullopt;
    // Ending and form of address, then the academic title: "Prof." and
    // "Professor" both give the full word, and win over "Dr.".
    QString prefix;
    if (has("Frau"))
        prefix = QStringLiteral("e Frau");
    if (has("Herr"))
        prefix = QStringLiteral("er Herr");
    if (has("Prof.") || has("Professor"))
        prefix += QStringLiteral(" Professor");
    else if (has("Dr."))
        prefix += QStringLiteral(" Dr.");
    if (has("Herrn und Frau"))
        prefix.clear();

    if (mode == AnredeAutomatikMode::Titel)
        return proposal(prefix);

    const QString last = Trim(nachname);
    if (last.isEmpty())
        return proposal(prefix);
    // prefix + space + name must fit the 30 characters of the segment: first
    // "Professor" becomes "Prof.", then the prefix goes altogether.
    if (last.size() + prefix.size() >= kSegmentWidth) {
        if (prefix.contains(QLatin1String("Professor")))
            prefix = prefix.left(prefix.size() - 5) + QLatin1Char('.');
        if (last.size() + prefix.size() >= kSegmentWidth)
            prefix.clear();
    }
    return prefix + QLatin1Char(' ') + last;
}

AnredeStep AnredeFocusStep(AnredeAutomatikMode mode, AdrSeg focused, const QString& titel, const QString& vorname,
                           const QString& nachname, const QString& anrede)
{
    AnredeStep step;
    step.trimmedAnrede = anrede;
    if (mode == AnredeAutomatikMode::Deaktiviert)
        return step;
    step.trimmedAnrede = TrimRight(anrede);
    step.trimAnrede = step.trimmedAnrede.size() != anrede.size();
    if (focused == AdrSeg::Anrede && step.trimmedAnrede.isEmpty())
        step.newAnrede = ProposeAnrede(mode, titel, vorname, nachname);
    return step;
}

QString SplitAnrede(const QString& text)
{
    static const std::array<QString, 6> candidates = {
        QStringLiteral("Herrn und Frau"), QStringLiteral("Herrn"), QStringLiteral("Frau"),
        QStringLiteral("Familie"),        QStringLiteral("Mr."),   QStringLiteral("Mrs.")};
    for (const QString& candidate : candidates) {
        if (candidate.size() > text.size())
            continue;
        if (text.left(candidate.size()).toLower() != candidate.toLower())
            continue;
        return candidate + kCrLf + TrimLeft(text.mid(candidate.size()));
    }
    return text;
}

RecipientResult RecipientBlock(const AddressRecord& record)
{
    QString block;
    const auto addLine = [&block](const QString& line) {
        if (!line.isEmpty())
            block += line + kCrLf;
    };

    addLine(Cleaned(record, AdrSeg::Firma1));
    addLine(Cleaned(record, AdrSeg::Firma2));
    addLine(Cleaned(record, AdrSeg::Firma3));

    // Name line; without a company line the form of address gets its own line.
    QString name;
    const QString titel = Cleaned(record, AdrSeg::Titel);
    if (!titel.isEmpty()) {
        name = titel + QLatin1Char(' ');
        if (block.isEmpty())
            name = SplitAnrede(name);
    }
    const QString vorname = Cleaned(record, AdrSeg::Vorname);
    if (!vorname.isEmpty())
        name += vorname + QLatin1Char(' ');
    name += Cleaned(record, AdrSeg::Nachname);
    addLine(name);

    // A PO box stands in for the street.
    const QString postfach = Cleaned(record, AdrSeg::Postfach);
    addLine(postfach.isEmpty() ? Cleaned(record, AdrSeg::Strasse) : postfach);
    block += kCrLf;

    // Postcode and town on one line, then the country.
    const QString plz = Cleaned(record, AdrSeg::Plz);
    if (!plz.isEmpty())
        block += plz + QLatin1Char(' ');
    addLine(Cleaned(record, AdrSeg::Ort));
    addLine(Cleaned(record, AdrSeg::Land));

    if (block.size() > 2 && block.endsWith(kCrLf))
        block.chop(2);
    return {block, Cleaned(record, AdrSeg::Anrede)};
}

RecipientResult RecipientBlock(Database& db, int position)
{
    if (position <= 0)
        return {};
    AddressRecord scratch;
    if (position <= db.entryCount && db.ReadAddress(position, scratch))
        return RecipientBlock(scratch);
    return RecipientBlock(db.currentRecord);
}
