#pragma once
// A CUPS print server of the test's own: cupsd started as root with its own
// configuration in a temp folder, listening only on a local socket there
// (no network port, no browsing), with one queue "Rand" whose PPD declares a
// printable area (12 pt left and right, 36 pt top and bottom on A4 and US
// Letter) and whose jobs go through CUPS's PDF filter (page ranges,
// scaling) into a file in the temp folder. The process's CUPS_SERVER names
// the socket, so libcups and Qt's print dialog find the queue. Everything
// is stopped and removed when the bed goes.
//
// Needs root (cupsd) and the packages cups-daemon, cups-client and
// cups-filters (scripts/install-deps.sh). A test uses REQUIRE_CUPS_TEST_BED:
// it skips with the reason when the bed cannot be had, and fails instead
// when VENNACOR_REQUIRE_ROOT_TESTS=1 (CI, as root).
//
// For a letter test: start the bed before the first print dialog, choose
// CupsTestBed::kQueue in the dialog and press "&Drucken"; waitForJob() then
// gives the PDF the queue printed (read it with PdfPages).

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class CupsTestBed {
public:
    static constexpr const char* kQueue = "Rand";
    // The printable area of the queue's A4 sheet, in points from the
    // sheet's edges.
    static constexpr double kLeft = 12, kRight = 12, kTop = 36, kBottom = 36;

    CupsTestBed() = default;
    ~CupsTestBed();
    CupsTestBed(const CupsTestBed&) = delete;
    CupsTestBed& operator=(const CupsTestBed&) = delete;

    // Starts cupsd and adds the queue; false with reason() when it cannot.
    bool start();
    // Stops cupsd and removes its folder (also when the bed goes).
    void stop();
    const QString& reason() const { return reason_; }
    QString socket() const;

    // Waits until the queue has printed a job (at most timeoutMs) and gives
    // the path of its output, or an empty text. Each call waits for the
    // next job; the output is moved aside so the next job writes anew.
    QString waitForJob(int timeoutMs = 30000);

private:
    bool run(const QString& program, const QStringList& args, QString* out = nullptr);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> cupsd_;
    int jobs_ = 0;
    QString reason_;
};

// Skips the test unless the bed started (not root, cups missing); with
// VENNACOR_REQUIRE_ROOT_TESTS=1 a bed that cannot be had fails the test.
#define REQUIRE_CUPS_TEST_BED(bed)                                                                                     \
    do {                                                                                                               \
        if (!(bed).start()) {                                                                                          \
            if (qEnvironmentVariable("VENNACOR_REQUIRE_ROOT_TESTS") == QLatin1String("1"))                             \
                QFAIL(qPrintable(QStringLiteral("CUPS test bed required: ") + (bed).reason()));                        \
            QSKIP(qPrintable((bed).reason()));                                                                         \
        }                                                                                                              \
    } while (false)
