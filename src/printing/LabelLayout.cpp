#include "LabelLayout.h"

#include "AddressRecord.h"
#include "FileHelpers.h"
#include "MessageText.h"
#include "PrintGeometry.h"
#include "Salutation.h"

#include <cmath>
#include <limits>

namespace {

const std::array<QString, kLabelRows> kDefaultTopMargins = {
    QStringLiteral("01,40"), QStringLiteral("05,50"), QStringLiteral("09,60"), QStringLiteral("13,70"),
    QStringLiteral("17,80"), QStringLiteral("21,90"), QStringLiteral("26,00"), QString()};
const std::array<QString, kLabelColumns> kDefaultLeftMargins = {QStringLiteral("00,70"), QStringLiteral("11,00")};

// The number a range box holds: its digits from the start; an empty text or
// a number beyond the signed 16-bit range is 0.
int RangeNumber(const QString& text)
{
    const QString t = TrimBlanks(text);
    qint64 value = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        if (value > std::numeric_limits<qint16>::max())
            return 0;
    }
    return int(value);
}

// A position in whole twips, or nullopt when it does not fit 16 bits.
std::optional<int> Twips(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double whole = RoundHalfEven(v);
    if (whole < std::numeric_limits<qint16>::min() || whole > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return int(whole);
}

// A number as the position list writes it: a blank before it, or its minus sign.
QString SignedText(int v)
{
    return v < 0 ? QString::number(v) : QLatin1Char(' ') + QString::number(v);
}

} // namespace

LabelParameters LabelParameters::Defaults()
{
    LabelParameters p;
    p.resetMargins();
    return p;
}

void LabelParameters::resetMargins()
{
    topMargins = kDefaultTopMargins;
    leftMargins = kDefaultLeftMargins;
    rowShift = kRowShiftStart;
}

std::optional<double> MarginCentimetres(const QString& text)
{
    QString t = TrimBlanks(text);
    if (t.isEmpty())
        return std::nullopt;
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0)
        t[comma] = QLatin1Char('.');
    qsizetype end = 0;
    bool point = false;
    while (end < t.size()) {
        const QChar c = t.at(end);
        if (c == QLatin1Char('.') && !point)
            point = true;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        ++end;
    }
    bool ok = false;
    const double v = t.left(end).toDouble(&ok);
    return ok ? v : 0.0;
}

QString MarginText(double centimetres)
{
    QString text = QString::asprintf("%05.2f", centimetres);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

void ShiftRows(LabelParameters& params, int position)
{
    const double d = (params.rowShift - position) / 10.0;
    for (QString& margin : params.topMargins) {
        const std::optional<double> value = MarginCentimetres(margin);
        if (!value)
            continue;
        const double moved = *value - d;
        if (moved >= 0)
            margin = MarginText(moved);
    }
    params.rowShift = position;
}

LabelRange CorrectLabelRange(const QString& fromText, const QString& toText, int liveCount)
{
    LabelRange r{fromText, toText, RangeNumber(fromText), RangeNumber(toText)};
    if (r.from < 1 || r.to < r.from) {
        r.fromText = QStringLiteral("1");
        r.from = 1;
    }
    if (r.to > liveCount || r.to < r.from) {
        r.toText = QString::number(liveCount);
        r.to = liveCount;
    }
    return r;
}

LabelRange ReadLabelRange(const QString& fromText, const QString& toText)
{
    return LabelRange{fromText, toText, RangeNumber(fromText), RangeNumber(toText)};
}

LabelRange CorrectLabelRange(LabelParameters& params, int liveCount)
{
    const LabelRange r = CorrectLabelRange(params.from, params.to, liveCount);
    params.from = r.fromText;
    params.to = r.toText;
    return r;
}

int FirstLabelNumber(const QString& text, int labels)
{
    const int n = RangeNumber(text);
    return n >= 1 && n <= labels ? n : 1;
}

QStringList LabelPositions::entries() const
{
    QStringList out;
    out.reserve(qsizetype(slots.size()) * kLinesPerLabel);
    for (const LabelSlot& slot : slots)
        for (const LinePosition& p : slot)
            out << SignedText(p.y) + QLatin1Char('\t') + SignedText(p.x);
    return out;
}

LabelPositions ComputeLabelPositions(const LabelParameters& params, double fontSize, int offsetX, int offsetY)
{
    LabelPositions out;
    const auto refuse = [&out](LabelPositions::Problem problem) {
        out.problem = problem;
        out.slots.clear();
        return out;
    };

    std::vector<int> columns;
    for (const QString& text : params.leftMargins) {
        if (const std::optional<double> cm = MarginCentimetres(text)) {
            const std::optional<int> x = Twips(*cm * kTwipsPerCm - offsetX);
            if (!x)
                return refuse(LabelPositions::Problem::OutOfRange);
            columns.push_back(*x);
        }
    }
    const std::optional<int> pitch = Twips(22 * fontSize);
    if (!pitch)
        return refuse(LabelPositions::Problem::OutOfRange);
    out.linePitch = *pitch;

    for (const QString& text : params.topMargins) {
        const std::optional<double> cm = MarginCentimetres(text);
        if (!cm)
            continue;
        for (const int x : columns) {
            LabelSlot slot;
            for (int l = 0; l < kLinesPerLabel; ++l) {
                const std::optional<int> y = Twips(*cm * kTwipsPerCm - offsetY + double(l) * out.linePitch);
                if (!y)
                    return refuse(LabelPositions::Problem::OutOfRange);
                slot[size_t(l)] = {*y, x};
            }
            out.slots.push_back(slot);
        }
    }
    if (out.slots.empty())
        return refuse(LabelPositions::Problem::NoSlot);
    return out;
}

LabelLines BuildLabelLines(const AddressRecord& record)
{
    LabelLines lines;
    size_t next = 0;
    const auto add = [&](const QString& line) {
        if (!line.isEmpty() && next < lines.size())
            lines[next++] = line;
    };
    const auto take = [&](const QString& line) {
        if (next < lines.size())
            lines[next++] = line;
    };

    add(CleanedSegment(record, AdrSeg::Firma1));
    add(CleanedSegment(record, AdrSeg::Firma2));
    add(CleanedSegment(record, AdrSeg::Firma3));

    QString title = CleanedSegment(record, AdrSeg::Titel);
    if (next == 0 && !title.isEmpty()) {
        const QString split = SplitAnrede(title);
        const qsizetype brk = split.indexOf(kCrLf);
        if (brk >= 0) {
            add(split.left(brk));
            title = TrimLeadingBlanks(split.mid(brk + kCrLf.size()));
        }
    }
    QStringList name;
    for (const QString& part :
         {title, CleanedSegment(record, AdrSeg::Vorname), CleanedSegment(record, AdrSeg::Nachname)})
        if (!part.isEmpty())
            name << part;
    add(name.join(QLatin1Char(' ')));

    const QString postfach = CleanedSegment(record, AdrSeg::Postfach);
    add(postfach.isEmpty() ? CleanedSegment(record, AdrSeg::Strasse) : postfach);

    take(kLabelMarker);
    const QString plz = CleanedSegment(record, AdrSeg::Plz);
    const QString ort = CleanedSegment(record, AdrSeg::Ort);
    take(!plz.isEmpty() && !ort.isEmpty() ? plz + QLatin1Char(' ') + ort : plz + ort);
    add(CleanedSegment(record, AdrSeg::Land));
    return lines;
}

QString LabelPairText(const LabelLines& left, const LabelLines& right)
{
    QString block;
    for (size_t l = 0; l < left.size(); ++l) {
        QString line = TrimBlanks(left[l]);
        const QString beside = TrimBlanks(right[l]);
        if (!beside.isEmpty())
            line += QLatin1Char('\t') + beside;
        if (!line.isEmpty() && line != kLabelMarker)
            block += line + kCrLf;
    }
    if (!block.isEmpty())
        block += kCrLf;
    return block;
}

QString LabelFileBlock(const LabelLines& left, const LabelLines& right)
{
    return LabelPairText(left, right) + kCrLf;
}

bool IsEmptyLabel(const LabelLines& lines)
{
    for (const QString& l : lines)
        if (!l.isEmpty())
            return false;
    return true;
}

LabelSheet::LabelSheet(PrintSurface& surface, const LabelPositions& positions, int firstSlot)
    : surface_(surface), slots_(positions.slots),
      next_(firstSlot > 0 && size_t(firstSlot) < positions.slots.size() ? size_t(firstSlot) : 0)
{
}

void LabelSheet::place(const LabelLines& lines)
{
    if (slots_.empty())
        return;
    if (next_ == slots_.size()) {
        surface_.newPage();
        PrimePrinterPage(surface_, PrimeUse::LabelNewPage);
        next_ = 0;
    }
    const LabelSlot& slot = slots_[next_++];
    for (size_t l = 0; l < lines.size(); ++l) {
        const QString& text = lines[l];
        if (text.isEmpty() || text == kLabelMarker)
            continue;
        surface_.setCurrentX(slot[l].x);
        surface_.setCurrentY(slot[l].y);
        surface_.print(text, false);
    }
}

void LabelSheet::placePair(const LabelLines& left, const LabelLines& right)
{
    place(left);
    if (!IsEmptyLabel(right))
        place(right);
}
