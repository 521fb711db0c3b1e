#pragma once
// Prints a document into a PDF file (PdfSurface): A4, no margins (the
// printable area is the whole sheet, 595 × 842 pt), fonts embedded as subsets. A printer job's PDF
// takes the printer's paper and its printable area instead (setPaper): the
// document then draws on that area, as on the printer itself.
//
// The file is written beside the target under a name of its own and renamed
// over the target only when the document is complete and on the disk. A
// document that is cancelled, prints nothing or fails to be written leaves
// the target as it was (an earlier file whole, or no file) and no stray file.

#include "Outcome.h"
#include "PrintOutcome.h"

#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <functional>

class PrintSurface;

class PdfFile {
public:
    enum class Status {
        Written, // the target now holds the document
        NothingToPrint, // the document drew nothing; no file was touched
        Cancelled, // stopped on request; no file was touched
        Failed, // could not be written; error() tells why
    };
    // Draws the document on the surface and tells how it ended; a document
    // that ends Printed need not call endDoc itself.
    using Document = std::function<PrintOutcome(PrintSurface&)>;

    explicit PdfFile(QString path) : path_(std::move(path)) { }

    // Title in the file's document information.
    void setTitle(const QString& title) { title_ = title; }
    // Asked by the document between its entries (PrintSurface::cancelled).
    void setCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }
    // The sheet in millimetres (upright; empty: A4) and the margins of its
    // printable area in points (left, top, right, bottom).
    void setPaper(QSizeF millimetres, QMarginsF printableMargins)
    {
        paper_ = millimetres;
        margins_ = printableMargins;
    }

    Status print(const Document& document);
    // The errno of the failure after Failed (EACCES for a write-protected target).
    int error() const { return error_; }
    const QString& path() const { return path_; }

private:
    QString path_;
    QString title_;
    std::function<bool()> cancelCheck_;
    QSizeF paper_;
    QMarginsF margins_;
    int error_ = 0;
};

// "Die PDF-Datei kann nicht gespeichert werden!" / path / the system's text.
QString PdfFailedText(const QString& path, int err);
// A PDF file that could not be written (err its errno): that message,
// critical, with the error number and the system's text; Protected when the
// target may not be written (EACCES, EROFS), else Failed.
Outcome PdfFailed(const QString& path, int err);
