#include "RecordPrint.h"

#include "Database.h"
#include "MessageText.h"
#include "PrintGeometry.h"
#include "PrintSurface.h"

namespace {

// The record's margin from the printable area's left and top edges.
constexpr double kRecordMargin = 900;

} // namespace

QString RecordText(const QStringList& segments)
{
    const auto seg = [&](AdrSeg s) {
        const int i = int(s);
        return i < segments.size() ? TrimBlanks(segments.at(i)) : QString();
    };
    QString text;
    const auto line = [&](const QString& l) {
        if (!l.isEmpty())
            text += l + kCrLf;
    };
    const auto labelled = [&](const QString& label, AdrSeg s) {
        const QString value = seg(s);
        if (!value.isEmpty())
            text += label + QLatin1Char(' ') + value + kCrLf;
    };
    const auto withBlank = [&](AdrSeg s) {
        const QString value = seg(s);
        return value.isEmpty() ? value : value + QLatin1Char(' ');
    };

    line(withBlank(AdrSeg::Titel) + withBlank(AdrSeg::Vorname) + seg(AdrSeg::Nachname));
    labelled(QStringLiteral("Anrede:"), AdrSeg::Anrede);
    for (AdrSeg s : {AdrSeg::Firma1, AdrSeg::Firma2, AdrSeg::Firma3, AdrSeg::Strasse, AdrSeg::Postfach})
        line(seg(s));
    line(withBlank(AdrSeg::Plz) + seg(AdrSeg::Ort));
    line(seg(AdrSeg::Land));
    labelled(QStringLiteral("Tel.:"), AdrSeg::Telefon);
    labelled(QStringLiteral("Fax:"), AdrSeg::Telefax);
    labelled(QStringLiteral("Notiz:"), AdrSeg::Notiz);
    return text;
}

QString RecordText(const Database& db)
{
    QStringList segments;
    for (int i = 0; i < kSegmentCount; ++i)
        segments << db.segmentText(i);
    return RecordText(segments);
}

PrintOutcome PrintRecord(PrintSurface& surface, const Database& db, const QString& caption, const QString& date)
{
    const QString record = RecordText(db);
    if (record.isEmpty())
        return PrintOutcome::NothingToPrint;

    PrimePrinterPage(surface, PrimeUse::RecordPrinting);
    surface.setOriginX(kRecordMargin);
    surface.setOriginY(0);
    surface.setCurrentX(0);
    surface.setCurrentY(kRecordMargin);
    surface.print(caption + kCrLf + date + kCrLf + QStringLiteral("Datei: ") + db.dataFilePath() + kCrLf + kCrLf +
                  record);
    surface.endDoc();
    return PrintOutcome::Printed;
}
