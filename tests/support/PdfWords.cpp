#include "PdfWords.h"

#include <QProcess>
#include <QXmlStreamReader>

namespace {

// What pdftotext writes with the option given, empty when it fails.
QByteArray PdfToText(const QString& option, const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {option, path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

QByteArray Bbox(const QString& path)
{
    return PdfToText(QStringLiteral("-bbox"), path);
}

} // namespace

QList<QSizeF> PdfPageSizes(const QString& path)
{
    QList<QSizeF> sizes;
    QXmlStreamReader xml(Bbox(path));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("page"))
            sizes.append(QSizeF(xml.attributes().value(QLatin1String("width")).toDouble(),
                                xml.attributes().value(QLatin1String("height")).toDouble()));
    return sizes;
}

QList<PdfPage> PdfPages(const QString& path)
{
    const QByteArray text = Bbox(path);
    if (text.isEmpty())
        return {};
    QList<PdfPage> pages;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            pages.append(PdfPage());
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            // pdftotext gives points; 20 twips each.
            const auto at = [&](const char* name) {
                return xml.attributes().value(QLatin1String(name)).toDouble() * 20;
            };
            PdfWord w{at("xMin"), at("yMin"), at("xMax"), at("yMax"), QString()};
            w.text = xml.readElementText();
            pages.last().append(w);
        }
    }
    return pages;
}

QHash<QString, QList<PdfPlace>> PdfWordPlaces(const QString& path)
{
    QHash<QString, QList<PdfPlace>> places;
    int number = 0;
    for (const PdfPage& page : PdfPages(path)) {
        ++number;
        for (const PdfWord& w : page)
            places[w.text].append({number, QPointF(w.x0 / 20, w.y0 / 20)});
    }
    return places;
}

const PdfWord* FindWord(const PdfPage& page, const QString& text)
{
    for (const PdfWord& w : page)
        if (w.text == text)
            return &w;
    return nullptr;
}

QString PdfText(const QString& path)
{
    return QString::fromUtf8(PdfToText(QStringLiteral("-layout"), path));
}
