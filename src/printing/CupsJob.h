#pragma once
// Prints a document on a CUPS printer so that the queue gets all or nothing:
// the document is drawn into a PDF file in the program's private temp folder
// (PdfFile: A4, complete or not at all) and handed to CUPS only once it is
// complete. A cancelled, empty or unwritable document submits nothing; the
// temporary file is removed in every case (CUPS has its own copy once the
// submission returns).
//
// The submission goes through libcups (cupsPrintFile): no separate program,
// and CUPS's job id or its error text come back. The call to CUPS is a
// function the job is given, so the job can be run without a print server.

#include "PdfFile.h"

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QPair>
#include <QSizeF>
#include <QString>

#include <functional>

// What the user chose for the job, in plain terms (the print dialog's window
// layer fills it from its printer).
struct CupsPrintOptions {
    enum class Sides { OneSided, LongEdge, ShortEdge };
    // The CUPS destination as the print dialog names it: "name" or
    // "name/instance".
    QString printer;
    QString title; // the queue's job name
    int copies = 1;
    bool collate = true;
    Sides sides = Sides::OneSided;
    bool colour = true;
    // The paper chosen, upright, in millimetres; empty: the printer's own.
    QSizeF paperMillimetres;
    // The margins of the printer's printable area on that paper, in points
    // (left, top, right, bottom): the document is drawn on that area, as the
    // printer prints it, and printed unscaled.
    QMarginsF printableMargins;
    // The pages to print, from 1; 0: every page.
    int firstPage = 0;
    int lastPage = 0;
};

using CupsOption = QPair<QByteArray, QByteArray>;

// The CUPS job options (IPP names and keywords) for the choices, in this
// order: copies, multiple-document-handling, sides, print-color-mode,
// media (a PWG media name), orientation-requested (3, every layout is
// upright), print-scaling (none: the pages are drawn for the printable area
// already) and page-ranges when pages were chosen ("2-2").
QList<CupsOption> CupsOptions(const CupsPrintOptions& options);

// One submission as it goes to CUPS.
struct CupsSubmission {
    QByteArray destination; // printer name, without the instance
    QByteArray instance; // empty for the printer itself
    QString file; // the complete PDF
    QString title;
    QList<CupsOption> options;
};
// How a submission went: the job id (> 0) or CUPS's error text.
struct CupsSubmitResult {
    int jobId = 0;
    QString error;
};
using CupsSubmit = std::function<CupsSubmitResult(const CupsSubmission&)>;

// The real submission: the instance's saved options (cupsGetNamedDest; ours
// take precedence), then cupsPrintFile. Needs a reachable CUPS server; its
// failure gives cupsLastErrorString.
CupsSubmitResult SubmitToCups(const CupsSubmission& submission);

class CupsJob {
public:
    enum class Status {
        Submitted, // the whole document is in the printer's queue
        NothingToPrint, // the document drew nothing; nothing was submitted
        Cancelled, // stopped on request; nothing was submitted
        Failed, // not written or not accepted; errorText() tells why
    };

    explicit CupsJob(CupsPrintOptions options, CupsSubmit submit = SubmitToCups);

    // Asked by the document between its entries (PrintSurface::cancelled).
    void setCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }

    Status print(const PdfFile::Document& document);
    // The system's or CUPS's text after Failed.
    const QString& errorText() const { return errorText_; }
    // CUPS's job id after Submitted.
    int jobId() const { return jobId_; }

private:
    CupsPrintOptions options_;
    CupsSubmit submit_;
    std::function<bool()> cancelCheck_;
    QString errorText_;
    int jobId_ = 0;
};

// "Der Druckauftrag kann nicht an den Drucker übergeben werden!" / printer /
// the system's or CUPS's text.
QString PrinterFailedText(const QString& printer, const QString& reason);
// A job the printer did not take: that message, critical (Failed).
Outcome PrinterFailed(const QString& printer, const QString& reason);
