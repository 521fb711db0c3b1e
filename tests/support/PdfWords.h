#pragma once
// The words of a PDF file with their boxes, as `pdftotext -bbox` reads them,
// and its text as `pdftotext -layout` lays it out (poppler-utils): the
// independent check of what the print code drew.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

struct PdfWord {
    double x0, y0, x1, y1; // twips from the page's top-left corner
    QString text;
};
using PdfPage = QList<PdfWord>;

// The words of every page, in reading order; empty when the file cannot be read.
QList<PdfPage> PdfPages(const QString& path);
// The size of every page in points (A4: 595 × 842, US Letter: 612 × 792).
QList<QSizeF> PdfPageSizes(const QString& path);
// Where a word stands: its page (from 1) and its box's top-left corner in
// points.
struct PdfPlace {
    int page;
    QPointF topLeft;
};
// Every place of every word of a PDF file, by the word's text, each word's
// places in reading order; empty when the file cannot be read.
QHash<QString, QList<PdfPlace>> PdfWordPlaces(const QString& path);
// The first word of a page with that text (nullptr when none).
const PdfWord* FindWord(const PdfPage& page, const QString& text);
// The text of a PDF file as pdftotext lays it out (pages separated by form
// feeds), empty when it cannot be read.
QString PdfText(const QString& path);
