// The printer job's core: the document drawn into a temporary PDF, handed to
// CUPS only when complete, and the temporary file gone afterwards.

#include "CupsJob.h"
#include "FileHelpers.h"
#include "PrintSurface.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QStringList TempEntries()
{
    return QDir(TempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Two pages, or none when empty.
PrintOutcome TwoPages(PrintSurface& s, bool empty)
{
    if (empty)
        return PrintOutcome::NothingToPrint;
    s.print(QStringLiteral("Seite 1"));
    s.newPage();
    s.print(QStringLiteral("Seite 2"));
    s.endDoc();
    return PrintOutcome::Printed;
}

} // namespace

class TestCupsJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The temp folder is looked at: it must be this program's alone.
    void initTestCase() { TestFiles::UsePrivateRuntimeFolder(); }
    // The dialog's "name/instance" reaches CUPS as destination and instance;
    // the file submitted is a complete PDF while CUPS reads it and is gone
    // once the job is handed over. An empty document submits nothing.
    void submission_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QByteArray>("destination");
        QTest::addColumn<QByteArray>("instance");
        QTest::newRow("printer") << QStringLiteral("Buero") << false << QByteArray("Buero") << QByteArray();
        QTest::newRow("instance") << QStringLiteral("Buero/Entwurf") << false << QByteArray("Buero")
                                  << QByteArray("Entwurf");
        QTest::newRow("nothing to print") << QStringLiteral("Buero") << true << QByteArray() << QByteArray();
    }
    void submission()
    {
        QFETCH(QString, printer);
        QFETCH(bool, empty);
        QFETCH(QByteArray, destination);
        QFETCH(QByteArray, instance);
        const QStringList before = TempEntries();
        CupsPrintOptions options;
        options.printer = printer;
        options.title = QStringLiteral("Adressliste");
        QList<CupsSubmission> submitted;
        QByteArray head;
        CupsJob job(options, [&](const CupsSubmission& s) {
            submitted << s;
            QFile file(s.file);
            if (file.open(QIODevice::ReadOnly))
                head = file.read(5);
            return CupsSubmitResult{42, {}};
        });
        const CupsJob::Status status = job.print([&](PrintSurface& s) { return TwoPages(s, empty); });
        QCOMPARE(TempEntries(), before);
        if (empty) {
            QCOMPARE(status, CupsJob::Status::NothingToPrint);
            QVERIFY(submitted.isEmpty());
            return;
        }
        QCOMPARE(status, CupsJob::Status::Submitted);
        QCOMPARE(job.jobId(), 42);
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted[0].destination, destination);
        QCOMPARE(submitted[0].instance, instance);
        QCOMPARE(submitted[0].title, QStringLiteral("Adressliste"));
        QCOMPARE(submitted[0].options, CupsOptions(options));
        QCOMPARE(head, QByteArray("%PDF-"));
    }

    // The choices as CUPS job options: sides, a paper without a PWG name
    // of its own, and the printer's own paper.
    void options_data()
    {
        QTest::addColumn<int>("sides");
        QTest::addColumn<QSizeF>("paper");
        QTest::addColumn<QByteArray>("sidesText");
        QTest::addColumn<QByteArray>("media");
        QTest::addColumn<QPoint>("pages"); // first, last; 0: every page
        using S = CupsPrintOptions::Sides;
        QTest::newRow("one-sided A4") << int(S::OneSided) << QSizeF(210, 297) << QByteArray("one-sided")
                                      << QByteArray("iso_a4_210x297mm") << QPoint();
        QTest::newRow("long edge") << int(S::LongEdge) << QSizeF(210, 297) << QByteArray("two-sided-long-edge")
                                   << QByteArray("iso_a4_210x297mm") << QPoint();
        QTest::newRow("short edge") << int(S::ShortEdge) << QSizeF(210, 297) << QByteArray("two-sided-short-edge")
                                    << QByteArray("iso_a4_210x297mm") << QPoint(2, 2);
        QTest::newRow("custom paper") << int(S::OneSided) << QSizeF(123, 177) << QByteArray("one-sided")
                                      << QByteArray("custom_123x177mm_123x177mm") << QPoint(3, 1);
        QTest::newRow("printer's paper") << int(S::OneSided) << QSizeF() << QByteArray("one-sided") << QByteArray()
                                         << QPoint(2, 5);
    }
    void options()
    {
        QFETCH(int, sides);
        QFETCH(QSizeF, paper);
        QFETCH(QByteArray, sidesText);
        QFETCH(QByteArray, media);
        QFETCH(QPoint, pages);
        CupsPrintOptions chosen;
        chosen.firstPage = pages.x();
        chosen.lastPage = pages.y();
        chosen.copies = 0; // never fewer than one
        chosen.sides = CupsPrintOptions::Sides(sides);
        chosen.paperMillimetres = paper;
        QList<CupsOption> expected{{"copies", "1"},
                                   {"multiple-document-handling", "separate-documents-collated-copies"},
                                   {"sides", sidesText},
                                   {"print-color-mode", "color"}};
        if (!media.isEmpty())
            expected.append(CupsOption("media", media));
        expected.append(CupsOption("orientation-requested", "3"));
        // Drawn for the printable area: printed as it is.
        expected.append(CupsOption("print-scaling", "none"));
        // The pages chosen; a last page before the first prints the first.
        if (pages.x() > 0)
            expected.append(CupsOption("page-ranges", QByteArray::number(pages.x()) + '-' +
                                                          QByteArray::number(std::max(pages.x(), pages.y()))));
        QCOMPARE(CupsOptions(chosen), expected);
    }

    // The real libcups, with no print server or no such printer: a failure
    // with CUPS's text, no job, no file left.
    void realSubmissionFails()
    {
        const QStringList before = TempEntries();
        CupsPrintOptions options;
        options.printer = QStringLiteral("Vennacor-Testdrucker-fehlt");
        CupsJob job(options);
        QCOMPARE(job.print([](PrintSurface& s) { return TwoPages(s, false); }), CupsJob::Status::Failed);
        QCOMPARE(job.jobId(), 0);
        QVERIFY(!job.errorText().isEmpty());
        QCOMPARE(TempEntries(), before);
    }
};

QTEST_MAIN(TestCupsJob)
#include "tst_cupsjob.moc"
