#include "PdfWords.h"

#include <QProcess>
#include <QXmlStreamReader>

namespace {

QByteArray Bbox(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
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
