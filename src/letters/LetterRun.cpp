#include "LetterRun.h"

#include "AddressRecord.h"
#include "Database.h"
#include "FileHelpers.h"
#include "PrintGeometry.h"
#include "PrintSurface.h"
#include "Salutation.h"

#include <algorithm>
#include <array>

namespace {

constexpr double kLinePitch = 246;
constexpr double kContinuationTop = 800;
constexpr double kPageNumberX = 8100;
constexpr double kLabelRise = 190;
constexpr std::array<double, 4> kReferenceColumns = {0, 1758, 3345, 6294};

double SheetX(int twips)
{
    return double(twips) - PrintOffsetX;
}

double SheetY(int twips)
{
    return double(twips) - PrintOffsetY;
}

int Distance(const LetterTemplate& letter, int k)
{
    return *DistanceTwips(letter.distance(k));
}

// Puts the block's left edge at the origin and its top at the position.
void PlaceBlock(PrintSurface& surface, double left, int top, double size)
{
    surface.setOriginX(left);
    surface.setCurrentX(0);
    surface.setCurrentY(SheetY(top));
    surface.setFontSize(size);
}

void Report(const LetterRunEnv& env, const QString& text)
{
    if (env.status)
        env.status(text);
}

} // namespace

const QString kRecipientPlaceholder = QStringLiteral("   « Adresse des Empfängers »");
const QString kAnredePlaceholder = QStringLiteral(" « Anrede »");

QString ConfirmRunText(LetterRunMode mode)
{
    return mode == LetterRunMode::MailMerge ? QStringLiteral("... Start des Serienbrief-Druckvorganges ...")
                                            : QStringLiteral("... Start des -Druckvorganges ...");
}

QString PagePrintingText(int page)
{
    return QStringLiteral("Druck der Seite ") + QString::number(page) + QStringLiteral("...");
}

QString PageNumberText(int page)
{
    return QStringLiteral("- ") + QString::number(page) + QStringLiteral(" -");
}

QString SkippedLettersText(int skipped)
{
    if (skipped == 1)
        return QStringLiteral("Eine Adresse konnte nicht gelesen werden.") + kCrLf +
               QStringLiteral("Für sie wurde kein Brief erstellt.");
    return QStringLiteral("%1 Adressen konnten nicht gelesen werden.").arg(skipped) + kCrLf +
           QStringLiteral("Für sie wurden keine Briefe erstellt.");
}

QString SalutationRemainder(const QString& anrede)
{
    if (anrede.isEmpty() || anrede.endsWith(QLatin1Char(',')))
        return anrede;
    return anrede + QLatin1Char(',');
}

LetterRange InitialLetterRange(int count)
{
    return {QStringLiteral("1"), QString::number(count)};
}

LabelRange CorrectLetterRange(LetterRange& range, int count)
{
    const LabelRange corrected = CorrectLabelRange(range.from, range.to, count);
    range.from = corrected.fromText;
    range.to = corrected.toText;
    return corrected;
}

bool ConfirmLetterRun(const AskFn& ask, LetterRunMode mode, const QString& caption)
{
    return ask({ConfirmRunText(mode), MsgIcon::Exclamation, MsgButtons::OkCancel, caption});
}

void PrintOneLetter(PrintSurface& surface, const LetterTemplate& letter, const QString& recipient,
                    const QString& salutationRemainder, const std::function<void(const QString&)>& status)
{
    const double left = SheetX(Distance(letter, LeftMargin));

    PlaceBlock(surface, left, Distance(letter, TopSender), 11);
    surface.print(letter.segment(SegSender), false);

    PlaceBlock(surface, SheetX(Distance(letter, LeftExtra)), Distance(letter, TopExtra), 11);
    surface.print(letter.segment(SegExtra), false);

    PlaceBlock(surface, left, Distance(letter, TopRecipient), 10);
    surface.print(recipient, true);

    for (size_t r = 0; r < kReferenceColumns.size(); ++r) {
        PlaceBlock(surface, left + kReferenceColumns[r], Distance(letter, TopReference), 11);
        surface.print(letter.segment(SegRef1 + int(r)), false);
        if (letter.referenceLabels()) {
            const double ended = surface.CurrentY();
            surface.setCurrentX(0);
            surface.setCurrentY(ended - kLabelRise);
            surface.setFontSize(7);
            surface.print(kReferenceLabels[r], false);
            surface.setFontSize(11);
        }
    }

    PlaceBlock(surface, left, Distance(letter, TopSubject), 11);
    surface.print(letter.segment(SegSubject), false);

    PlaceBlock(surface, left, Distance(letter, TopSalutation), 11);
    surface.print(letter.segment(SegSalutation) + salutationRemainder, false);

    // The body, line by line, breaking pages by the count of lines.
    PlaceBlock(surface, left, Distance(letter, TopBody), 11);
    const double top = kContinuationTop - PrintOffsetY;
    const std::optional<int> bottom = DistanceTwips(letter.distance(BottomBody), true);
    const double b = bottom ? SheetY(*bottom) : top;
    const double y = surface.CurrentY();
    // Lines are counted at 246 twips, or at the font's own line height where
    // that is taller, so a page never takes more lines than it can show.
    const double pitch = std::max(kLinePitch, surface.lineHeight());
    const double perPage = RoundHalfEven((surface.printableHeight() - 2 * top) / pitch);
    double count = RoundHalfEven((b + y - top) / pitch - 1);
    int page = 1;
    for (const QString& line : PrintSurface::Lines(letter.segment(SegBody))) {
        if (count > perPage) {
            ++page;
            if (status)
                status(PagePrintingText(page));
            surface.newPage();
            PrimePrinterPage(surface, PrimeUse::LetterRun);
            surface.setCurrentX(kPageNumberX);
            surface.setCurrentY(top);
            surface.print(PageNumberText(page), true);
            count = 0;
        }
        surface.print(line, true);
        ++count;
    }
    surface.setOriginX(0);
}

LetterRunResult PrintLetter(PrintSurface& surface, const LetterTemplate& letter, LetterRunMode mode, LetterRange& range,
                            const LetterRunEnv& env)
{
    LetterRunResult result;
    MeasurePrintOffsets(surface);

    if (mode == LetterRunMode::TestPrint) {
        PrimePrinterPage(surface, PrimeUse::LetterRun);
        PrintOneLetter(surface, letter, kRecipientPlaceholder, kAnredePlaceholder, env.status);
        result.letters = 1;
        Report(env, QString());
        surface.endDoc();
        return result;
    }

    const LabelRange positions = CorrectLetterRange(range, env.db ? env.db->liveCount : 0);
    if (!env.db || positions.empty()) {
        result.status = LetterRunResult::Status::Empty;
        result.ending = Outcome::Ended(OutcomeKind::Declined);
        return result;
    }
    AddressRecord scratch;
    for (int position = positions.from; position <= positions.to; ++position) {
        if (surface.cancelled()) {
            result.status = LetterRunResult::Status::Cancelled;
            result.ending = Outcome::Ended(OutcomeKind::Declined);
            Report(env, QString());
            return result;
        }
        // An address that cannot be read gets no letter: never the one before it again.
        if (env.db->ReadAddress(position, scratch)) {
            const RecipientResult recipient = RecipientBlock(scratch);
            if (result.letters > 0)
                surface.newPage();
            PrimePrinterPage(surface, PrimeUse::LetterRun);
            PrintOneLetter(surface, letter, recipient.block, SalutationRemainder(recipient.anrede), env.status);
            ++result.letters;
            Report(env, QString());
        } else {
            ++result.skipped;
        }
        if (env.progress)
            env.progress(position, positions.from, positions.to);
    }
    if (result.letters == 0) {
        result.status = LetterRunResult::Status::Empty;
        result.ending = Outcome::Ended(OutcomeKind::Declined);
    } else {
        surface.endDoc();
    }
    if (result.skipped > 0)
        result.ending.say(SkippedLettersText(result.skipped), MsgIcon::Information, env.caption);
    return result;
}
