/*
 * Turns a drawing callback into a finished PDF file, or into an errno kept in error_. print()
 * checks the target, opens a staged file next to it and lets PdfSurface write through StagedDevice
 * into that file. Only a Printed outcome with no error reaches the flush, mode and rename steps.
 * The two free functions turn a path and errno into the user's message and Outcome.
 */
#include "PdfFile.h"

#include "FileHelpers.h"
#include "PdfSurface.h"
#include "StagedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The PDF writer's output: bytes in order into a staged file (which collects
// them in chunks). The first failure is kept and every later write refused.
class StagedDevice final : public QIODevice {
public:
    explicit StagedDevice(StagedFile& file) : file_(file) { }

    bool isSequential() const override { return true; }
    int error() const { return error_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // error_ is tested first, so after a failure append is not called again and the first
        // errno survives. EIO stands in when append fails without setting one.
        if (error_ != 0 || !file_.append(data, len, error_)) {
            if (error_ == 0)
                error_ = EIO;
            return -1;
        }
        return len;
    }

private:
    // Held by reference: the staged file must outlive the device, so print() declares it first.
    StagedFile& file_;
    int error_ = 0;
};

} // namespace

PdfFile::Status PdfFile::print(const Document& document)
{
    error_ = 0;
    // A link is followed: the file it names is replaced, the link stays.
    QString target = path_;
    const QFileInfo info(path_);
    if (info.isSymLink())
        target = info.symLinkTarget();
    // A write-protected file is not replaced, though its folder would allow it.
    const QByteArray name = QFile::encodeName(target);
    // A missing target skips the check. Otherwise the W_OK call runs last, so errno is its reason.
    if (::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0) {
        error_ = errno;
        return Status::Failed;
    }

    StagedFile staged;
    if (!staged.createBeside(target, error_))
        return Status::Failed;
    StagedDevice device(staged);
    device.open(QIODevice::WriteOnly);

    PrintOutcome outcome;
    {
        // A width or height of zero or less, as in a default QSizeF, selects A4.
        const QPageSize sheet = paper_.width() > 0 && paper_.height() > 0
                                    ? QPageSize(paper_, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch)
                                    : QPageSize(QPageSize::A4);
        QPageLayout layout(sheet, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
        layout.setMinimumMargins(QMarginsF());
        layout.setMargins(margins_);
        PdfSurface surface(&device, layout, title_);
        surface.setCancelCheck(cancelCheck_);
        outcome = document(surface);
        if (outcome == PrintOutcome::Printed) {
            surface.endDoc();
            // Covers a failure the surface saw but the device did not; the device's own errno is
            // fetched below.
            if (surface.failed() && device.error() == 0)
                error_ = EIO;
        }
    }
    if (outcome == PrintOutcome::Cancelled)
        return Status::Cancelled;
    if (outcome == PrintOutcome::NothingToPrint)
        return Status::NothingToPrint;
    if (error_ == 0)
        error_ = device.error();
    if (error_ != 0)
        return Status::Failed;
    // Short-circuiting keeps this order: the target's mode is read before the rename replaces it,
    // and any failure skips the rename.
    if (!staged.flush(error_) || !staged.setMode(ReplacementMode(target), error_) || !staged.renameOver(target, error_))
        return Status::Failed;
    staged.close();
    return Status::Written;
}

QString PdfFailedText(const QString& path, int err)
{
    return Lines({QStringLiteral("Die PDF-Datei kann nicht gespeichert werden!"), path, SystemErrorText(err)});
}

Outcome PdfFailed(const QString& path, int err)
{
    // EACCES from the check in print() gives Protected; a full disk (ENOSPC) gives Failed.
    const OutcomeKind kind = err == EACCES || err == EROFS ? OutcomeKind::Protected : OutcomeKind::Failed;
    return Outcome::Ended(kind, PdfFailedText(path, err)).withError(ErrorNumberFromErrno(err), SystemMessage(err));
}
