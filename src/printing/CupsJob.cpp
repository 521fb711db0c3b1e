#include "CupsJob.h"

#include "FileHelpers.h"

#include <QFile>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/pwg.h>

#include <cerrno>
#include <cmath>

QList<CupsOption> CupsOptions(const CupsPrintOptions& options)
{
    QList<CupsOption> list;
    const auto add = [&list](const char* name, const QByteArray& value) { list.append(CupsOption(name, value)); };
    add("copies", QByteArray::number(std::max(1, options.copies)));
    add("multiple-document-handling",
        options.collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies");
    switch (options.sides) {
    case CupsPrintOptions::Sides::OneSided:
        add("sides", "one-sided");
        break;
    case CupsPrintOptions::Sides::LongEdge:
        add("sides", "two-sided-long-edge");
        break;
    case CupsPrintOptions::Sides::ShortEdge:
        add("sides", "two-sided-short-edge");
        break;
    }
    add("print-color-mode", options.colour ? "color" : "monochrome");
    // PWG names ("iso_a4_210x297mm", "na_letter_8.5x11in"); a size without
    // a name of its own gets CUPS's custom name for it.
    if (options.paperMillimetres.width() > 0 && options.paperMillimetres.height() > 0) {
        const int width = int(std::lround(options.paperMillimetres.width() * 100));
        const int length = int(std::lround(options.paperMillimetres.height() * 100));
        if (const pwg_media_t* media = pwgMediaForSize(width, length); media && media->pwg)
            add("media", QByteArray(media->pwg));
    }
    add("orientation-requested", "3");
    add("print-scaling", "none");
    if (options.firstPage > 0) {
        const int last = options.lastPage >= options.firstPage ? options.lastPage : options.firstPage;
        add("page-ranges", QByteArray::number(options.firstPage) + '-' + QByteArray::number(last));
    }
    return list;
}

CupsSubmitResult SubmitToCups(const CupsSubmission& submission)
{
    cups_option_t* options = nullptr;
    int count = 0;
    for (const CupsOption& o : submission.options)
        count = cupsAddOption(o.first.constData(), o.second.constData(), count, &options);
    // An instance is a set of saved options on the client's side (lpoptions);
    // the printer's own defaults the server applies itself.
    if (!submission.instance.isEmpty()) {
        if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, submission.destination.constData(),
                                                 submission.instance.constData())) {
            for (int i = 0; i < dest->num_options; ++i)
                if (!cupsGetOption(dest->options[i].name, count, options))
                    count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
            cupsFreeDests(1, dest);
        }
    }
    CupsSubmitResult result;
    result.jobId = cupsPrintFile(submission.destination.constData(), QFile::encodeName(submission.file).constData(),
                                 submission.title.toUtf8().constData(), count, options);
    if (result.jobId <= 0) {
        result.jobId = 0;
        result.error = QString::fromUtf8(cupsLastErrorString());
    }
    cupsFreeOptions(count, options);
    return result;
}

CupsJob::CupsJob(CupsPrintOptions options, CupsSubmit submit) : options_(std::move(options)), submit_(std::move(submit))
{
}

CupsJob::Status CupsJob::print(const PdfFile::Document& document)
{
    errorText_.clear();
    jobId_ = 0;
    // The name is held (0600 in a 0700 folder of ours) until the job is
    // over; the PDF is renamed over it when complete and removed with it.
    QTemporaryFile reserved(TempFolder() + QStringLiteral("druck-XXXXXX.pdf"));
    if (!reserved.open()) {
        errorText_ = SystemErrorText(errno != 0 ? errno : EIO);
        return Status::Failed;
    }
    reserved.close();

    PdfFile pdf(reserved.fileName());
    pdf.setTitle(options_.title);
    pdf.setPaper(options_.paperMillimetres, options_.printableMargins);
    pdf.setCancelCheck(cancelCheck_);
    switch (pdf.print(document)) {
    case PdfFile::Status::Written:
        break;
    case PdfFile::Status::NothingToPrint:
        return Status::NothingToPrint;
    case PdfFile::Status::Cancelled:
        return Status::Cancelled;
    case PdfFile::Status::Failed:
        errorText_ = SystemErrorText(pdf.error());
        return Status::Failed;
    }

    CupsSubmission submission;
    const int slash = options_.printer.indexOf(QLatin1Char('/'));
    submission.destination = options_.printer.left(slash).toUtf8();
    if (slash >= 0)
        submission.instance = options_.printer.mid(slash + 1).toUtf8();
    submission.file = reserved.fileName();
    submission.title = options_.title;
    submission.options = CupsOptions(options_);
    const CupsSubmitResult result = submit_(submission);
    if (result.jobId <= 0) {
        errorText_ = result.error;
        return Status::Failed;
    }
    jobId_ = result.jobId;
    return Status::Submitted;
}

QString PrinterFailedText(const QString& printer, const QString& reason)
{
    return Lines({QStringLiteral("Der Druckauftrag kann nicht an den Drucker übergeben werden!"), printer, reason});
}

Outcome PrinterFailed(const QString& printer, const QString& reason)
{
    return Outcome::Failed(PrinterFailedText(printer, reason));
}
