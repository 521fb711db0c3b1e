#include "Salutation.h"

#include "Database.h"
#include "FileHelpers.h"
#include "MessageText.h"

#include <array>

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
        const QString first = TrimBlanks(vorname);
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

    const QString last = TrimBlanks(nachname);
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
    step.trimmedAnrede = TrimTrailingBlanks(anrede);
    step.trimAnrede = step.trimmedAnrede.size() != anrede.size();
    if (focused == AdrSeg::Anrede && step.trimmedAnrede.isEmpty())
        step.newAnrede = ProposeAnrede(mode, titel, vorname, nachname);
    return step;
}

namespace {
// The forms of address that get a line of their own, in the order tried.
constexpr std::array<QByteArrayView, 6> kLeadingForms = {"Herrn und Frau", "Herrn", "Frau", "Familie", "Mr.", "Mrs."};
} // namespace

QString SplitAnrede(const QString& text)
{
    for (const QByteArrayView form : kLeadingForms) {
        const QString candidate = QString::fromLatin1(form);
        if (candidate.size() > text.size())
            continue;
        if (text.left(candidate.size()).toLower() != candidate.toLower())
            continue;
        return candidate + kCrLf + TrimLeadingBlanks(text.mid(candidate.size()));
    }
    return text;
}

QByteArrayView LeadingFormOf(QByteArrayView text)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (const QByteArrayView form : kLeadingForms) {
        if (form.size() > text.size())
            continue;
        qsizetype i = 0;
        while (i < form.size() && lower(text[i]) == lower(form[i]))
            ++i;
        if (i == form.size())
            return form;
    }
    return {};
}

RecipientResult RecipientBlock(const AddressRecord& record)
{
    QString block;
    const auto addLine = [&block](const QString& line) {
        if (!line.isEmpty())
            block += line + kCrLf;
    };

    addLine(CleanedSegment(record, AdrSeg::Firma1));
    addLine(CleanedSegment(record, AdrSeg::Firma2));
    addLine(CleanedSegment(record, AdrSeg::Firma3));

    // Name line; without a company line the form of address gets its own line.
    QString name;
    const QString titel = CleanedSegment(record, AdrSeg::Titel);
    if (!titel.isEmpty()) {
        name = titel + QLatin1Char(' ');
        if (block.isEmpty())
            name = SplitAnrede(name);
    }
    const QString vorname = CleanedSegment(record, AdrSeg::Vorname);
    if (!vorname.isEmpty())
        name += vorname + QLatin1Char(' ');
    name += CleanedSegment(record, AdrSeg::Nachname);
    addLine(name);

    // A PO box stands in for the street.
    const QString postfach = CleanedSegment(record, AdrSeg::Postfach);
    addLine(postfach.isEmpty() ? CleanedSegment(record, AdrSeg::Strasse) : postfach);
    block += kCrLf;

    // Postcode and town on one line, then the country.
    const QString plz = CleanedSegment(record, AdrSeg::Plz);
    if (!plz.isEmpty())
        block += plz + QLatin1Char(' ');
    addLine(CleanedSegment(record, AdrSeg::Ort));
    addLine(CleanedSegment(record, AdrSeg::Land));

    if (block.size() > 2 && block.endsWith(kCrLf))
        block.chop(2);
    return {block, CleanedSegment(record, AdrSeg::Anrede)};
}

RecipientResult RecipientBlock(Database& db, int position)
{
    if (position <= 0)
        return {};
    AddressRecord scratch;
    if (position <= db.entryCount && db.ReadAddress(position, scratch))
        return RecipientBlock(scratch);
    // Never the block of another address (the shown one) in its place.
    return {};
}
