// The print job: the print dialog's outputs (PDF file, preview, printer),
// its progress and stopping, and the printer font a job starts and ends with.

#include "CupsJob.h"
#include "FileHelpers.h"
#include "ModalSteps.h"
#include "PdfWords.h"
#include "PrintJob.h"
#include "PrintSetup.h"
#include "PrintSurface.h"
#include "PrinterFont.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "UserInput.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// A document of pages "Seite 1" … "Seite n", one progress step per page; it
// stops when asked before a page. At page cancelAt it presses the progress
// dialog's cancel button, as a user would.
struct PagesDocument {
    int pages = 3;
    int cancelAt = 0;
    QWidget* parent = nullptr;
    int drawn = 0;
    PrintFont startFont;

    PrintJobRequest request()
    {
        PrintJobRequest r;
        r.title = QStringLiteral("Testliste");
        r.pdfName = QStringLiteral("LISTE.pdf");
        r.document = [this](PrintSurface& s, const PrintProgress& progress) {
            drawn = 0;
            startFont = s.font();
            s.setFont(PrintFont{QStringLiteral("Arial"), 10});
            for (int i = 1; i <= pages; ++i) {
                if (i == cancelAt && parent)
                    parent->findChild<QProgressDialog*>(QLatin1String(kProgressName))->cancel();
                if (s.cancelled())
                    return PrintOutcome::Cancelled;
                if (i > 1)
                    s.newPage();
                s.print(QStringLiteral("Seite %1").arg(i));
                drawn = i;
                progress(i, pages);
            }
            s.endDoc();
            return PrintOutcome::Printed;
        };
        return r;
    }
};

// What the program's private temp folder holds.
QStringList TempEntries()
{
    return QDir(TempFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Answers as the scripted prompter does and notes whether the print
// progress was still on screen when a message came.
class WatchingPrompter final : public Prompter {
public:
    explicit WatchingPrompter(QWidget* parent) : parent_(parent) { }
    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title) override
    {
        auto* progress = parent_->findChild<QProgressDialog*>(QLatin1String(kProgressName));
        progressShown << (progress && progress->isVisible());
        return scripted.message(text, icon, buttons, title);
    }
    bool inputText(const QString& t, const QString& p, QString& text) override
    {
        return scripted.inputText(t, p, text);
    }
    QString fileDialog(const FileDialogRequest& r) override { return scripted.fileDialog(r); }
    QString chooseFolder(const QString& t) override { return scripted.chooseFolder(t); }

    ScriptedPrompter scripted;
    QList<bool> progressShown;

private:
    QWidget* parent_;
};

} // namespace

class TestPrintJob : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QWidget window;
    ScriptedPrompter prompter;

    QString path(const QString& name) const { return dir.filePath(name); }
    // The ending of a job as its caller has it: its boxes shown.
    OutcomeKind Shown(const Outcome& ended)
    {
        Show(prompter, ended);
        return ended.kind;
    }

private Q_SLOTS:
    // The temp folder is looked at: it must be this program's alone.
    void initTestCase() { TestFiles::UsePrivateRuntimeFolder(); }
    void init()
    {
        prompter.clear();
        prompter.chosenFiles.clear();
        PrinterFont() = PrintFont();
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(f));
    }

    // "PDF-Datei..." asks for the file with the save dialog, offering the
    // job's file name, and writes the whole document; the job starts with
    // the printer font and leaves the font it ended with.
    void pdfFileFromThePrintDialog()
    {
        PagesDocument doc;
        PrinterFont() = PrintFont{QStringLiteral("Times New Roman"), 14, true};
        prompter.chosenFiles << path(QStringLiteral("liste.pdf"));
        QString dialogName;
        auto printDialog = WhenModalShown([&](QWidget* modal) {
            dialogName = modal->objectName();
            Click(modal, kPdfButtonName);
        });
        QCOMPARE(Shown(RunPrintJob(&window, prompter, doc.request())), OutcomeKind::Done);
        QCOMPARE(dialogName, QLatin1String(kPrintDialogName));
        QCOMPARE(prompter.fileRequests.size(), 1);
        QCOMPARE(prompter.fileRequests[0].mode, FileDialogRequest::Mode::Save);
        QCOMPARE(prompter.fileRequests[0].initialName, QStringLiteral("LISTE.pdf"));
        const QString text = PdfText(path(QStringLiteral("liste.pdf")));
        QVERIFY2(text.contains(QStringLiteral("Seite 1")) && text.contains(QStringLiteral("Seite 3")),
                 qPrintable(text));
        QCOMPARE(text.count(QLatin1Char('\f')), 3);
        QCOMPARE(doc.startFont, (PrintFont{QStringLiteral("Times New Roman"), 14, true}));
        QCOMPARE(PrinterFont(), (PrintFont{QStringLiteral("Arial"), 10}));
    }

    // Stopped through the progress dialog: no file under the chosen name,
    // an earlier file stays whole, nothing is left beside it.
    void cancelledPdfKeepsTheEarlierFile()
    {
        const QString target = path(QStringLiteral("liste.pdf"));
        QVERIFY(TestFiles::Write(target, "earlier"));
        PagesDocument doc;
        doc.pages = 50;
        doc.cancelAt = 3;
        doc.parent = &window;
        prompter.chosenFiles << target;
        auto printDialog = WhenModalShown([&](QWidget* modal) { Click(modal, kPdfButtonName); });
        QCOMPARE(Shown(RunPrintJob(&window, prompter, doc.request())), OutcomeKind::Declined);
        QCOMPARE(doc.drawn, 2);
        QCOMPARE(TestFiles::Read(target), QByteArray("earlier"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("liste.pdf")});
    }

    // A PDF that cannot be saved is reported once the progress has gone.
    void failedPdfAfterTheProgress()
    {
        REQUIRE_WRITE_BITS();
        QTemporaryDir closing;
        const QString target = closing.filePath(QStringLiteral("liste.pdf"));
        WatchingPrompter watching(&window);
        PagesDocument doc;
        PrintJobRequest request = doc.request();
        const auto draw = request.document;
        request.document = [&](PrintSurface& s, const PrintProgress& progress) {
            // A long document: the progress is on screen; meanwhile the
            // folder becomes write-protected, so the file cannot be saved.
            window.findChild<QProgressDialog*>(QLatin1String(kProgressName))->show();
            ::chmod(QFile::encodeName(closing.path()).constData(), 0555);
            return draw(s, progress);
        };
        const Outcome outcome = PrintToPdf(&window, target, request);
        Show(watching, outcome);
        ::chmod(QFile::encodeName(closing.path()).constData(), 0755);
        QVERIFY(!outcome);
        QCOMPARE(watching.scripted.messages.size(), 1);
        QVERIFY(watching.scripted.messages[0].text.startsWith(
            QStringLiteral("Die PDF-Datei kann nicht gespeichert werden!")));
        QCOMPARE(watching.progressShown, QList<bool>{false});
        QVERIFY(!QFile::exists(target));
    }

    // Cancelling the print dialog runs nothing; cancelling the save dialog
    // goes back to the print dialog.
    void cancelledChoices()
    {
        PagesDocument doc;
        int dialogs = 0;
        ModalSteps shownAgain;
        auto printDialog = WhenModalShown([&](QWidget* modal) {
            ++dialogs;
            shownAgain = WhenModalShown([&](QWidget* again) {
                ++dialogs;
                qobject_cast<QDialog*>(again)->reject();
            });
            Click(modal, kPdfButtonName); // the save dialog is cancelled
        });
        QCOMPARE(Shown(RunPrintJob(&window, prompter, doc.request())), OutcomeKind::Declined);
        QCOMPARE(dialogs, 2);
        QCOMPARE(prompter.fileRequests.size(), 1);
        QCOMPARE(doc.drawn, 0);
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // The preview shows every page; its print button leads back to the print
    // dialog, from where the PDF is written. The preview leaves the printer
    // font as it was.
    void previewThenPdf()
    {
        PagesDocument doc;
        PrinterFont() = PrintFont{QStringLiteral("Courier New"), 12};
        prompter.chosenFiles << path(QStringLiteral("liste.pdf"));
        int previewPages = -1;
        QString previewTitle;
        ModalSteps previewShown;
        ModalSteps shownAgain;
        auto printDialog = WhenModalShown([&](QWidget* modal) {
            previewShown = WhenModalShown(
                [&](QWidget* preview) {
                    previewTitle = preview->windowTitle();
                    previewPages = preview->findChild<QPrintPreviewWidget*>()->pageCount();
                    QAction* print = nullptr;
                    for (QAction* a : preview->findChildren<QAction*>())
                        if (a->text() == QStringLiteral("Drucken"))
                            print = a;
                    QVERIFY(print);
                    shownAgain = WhenModalShown([&](QWidget* again) { Click(again, kPdfButtonName); }, preview);
                    print->trigger();
                },
                modal);
            Click(modal, kPreviewButtonName);
        });
        QCOMPARE(Shown(RunPrintJob(&window, prompter, doc.request())), OutcomeKind::Done);
        QCOMPARE(previewPages, 3);
        QCOMPARE(previewTitle, QStringLiteral("Testliste"));
        QCOMPARE(doc.startFont, (PrintFont{QStringLiteral("Courier New"), 12}));
        QVERIFY(PdfText(path(QStringLiteral("liste.pdf"))).contains(QStringLiteral("Seite 3")));
    }

    // A printer job is drawn into a temporary PDF and handed to CUPS only
    // when complete: the whole document once, with the dialog's choices;
    // stopped, nothing is submitted; refused by CUPS, the user is told. No
    // temporary file is left either way.
    void onAPrinter_data()
    {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("submitted");
        QTest::newRow("whole") << 0 << QString() << int(OutcomeKind::Done) << 1;
        QTest::newRow("stopped") << 2 << QString() << int(OutcomeKind::Declined) << 0;
        QTest::newRow("refused") << 0 << QStringLiteral("The printer or class does not exist.")
                                 << int(OutcomeKind::Failed) << 1;
    }
    void onAPrinter()
    {
        QFETCH(int, cancelAt);
        QFETCH(QString, refusal);
        QFETCH(int, outcome);
        QFETCH(int, submitted);
        const QStringList tempBefore = TempEntries();
        // Without a print server QPrinter keeps no printer name; the name's
        // way to CUPS is the core's (tst_cupsjob).
        QPrinter printer(QPrinter::HighResolution);
        printer.setCopyCount(2);
        printer.setColorMode(QPrinter::GrayScale);
        PagesDocument doc;
        doc.pages = 4;
        doc.cancelAt = cancelAt;
        doc.parent = &window;
        QList<CupsSubmission> submissions;
        const QString copy = path(QStringLiteral("eingereicht.pdf"));
        const CupsSubmit submit = [&](const CupsSubmission& job) {
            submissions << job;
            QFile::copy(job.file, copy);
            return refusal.isEmpty() ? CupsSubmitResult{17, {}} : CupsSubmitResult{0, refusal};
        };
        QCOMPARE(int(Shown(PrintOnPrinter(&window, printer, doc.request(), submit))), outcome);
        QCOMPARE(submissions.size(), submitted);
        QCOMPARE(TempEntries(), tempBefore);
        if (submitted) {
            const CupsSubmission& job = submissions[0];
            QCOMPARE(job.title, QStringLiteral("Testliste"));
            QVERIFY2(job.file.startsWith(TempFolder()), qPrintable(job.file));
            QCOMPARE(job.options, CupsOptions(PrinterOptions(printer, QStringLiteral("Testliste"))));
            QVERIFY(job.options.contains(CupsOption("copies", "2")));
            QVERIFY(job.options.contains(CupsOption("print-color-mode", "monochrome")));
            const QString text = PdfText(copy);
            QCOMPARE(text.count(QLatin1Char('\f')), 4);
            for (int i = 1; i <= 4; ++i)
                QVERIFY2(text.contains(QStringLiteral("Seite %1").arg(i)), qPrintable(text));
        }
        if (refusal.isEmpty()) {
            QVERIFY(prompter.messages.isEmpty());
        } else {
            QCOMPARE(prompter.messages.size(), 1);
            QCOMPARE(prompter.messages[0].icon, MsgIcon::Critical);
            QCOMPARE(prompter.lastText(), PrinterFailedText(printer.printerName(), refusal));
            QCOMPARE(PrinterFailedText(QStringLiteral("Buero"), refusal),
                     QStringLiteral("Der Druckauftrag kann nicht an den Drucker übergeben werden!\r\n"
                                    "Buero\r\nThe printer or class does not exist."));
        }
    }

    // The print dialog's choices as CUPS job options. (Without a print
    // server QPrinter keeps no duplex mode; the sides are the core's table.)
    void printerOptions_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("paper");
        QTest::addColumn<QStringList>("options");
        const auto row = [](const char* name, int copies, bool collate, QPrinter::ColorMode colour,
                            QPageSize::PageSizeId paper, const char* copiesText, const char* handling, const char* mode,
                            const char* media) {
            QTest::newRow(name) << copies << collate << int(colour) << int(paper)
                                << QStringList{QLatin1String(copiesText),
                                               QLatin1String(handling),
                                               QStringLiteral("sides=one-sided"),
                                               QLatin1String(mode),
                                               QLatin1String(media),
                                               QStringLiteral("orientation-requested=3"),
                                               QStringLiteral("print-scaling=none")};
        };
        row("one A4 copy", 1, true, QPrinter::Color, QPageSize::A4, "copies=1",
            "multiple-document-handling=separate-documents-collated-copies", "print-color-mode=color",
            "media=iso_a4_210x297mm");
        row("uncollated grey Letter", 3, false, QPrinter::GrayScale, QPageSize::Letter, "copies=3",
            "multiple-document-handling=separate-documents-uncollated-copies", "print-color-mode=monochrome",
            "media=na_letter_8.5x11in");
        row("collated A5", 2, true, QPrinter::Color, QPageSize::A5, "copies=2",
            "multiple-document-handling=separate-documents-collated-copies", "print-color-mode=color",
            "media=iso_a5_148x210mm");
        row("Legal", 1, true, QPrinter::Color, QPageSize::Legal, "copies=1",
            "multiple-document-handling=separate-documents-collated-copies", "print-color-mode=color",
            "media=na_legal_8.5x14in");
    }
    void printerOptions()
    {
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(int, colour);
        QFETCH(int, paper);
        QFETCH(QStringList, options);
        QPrinter printer(QPrinter::HighResolution);
        printer.setCopyCount(copies);
        printer.setCollateCopies(collate);
        printer.setColorMode(QPrinter::ColorMode(colour));
        printer.setPageSize(QPageSize(QPageSize::PageSizeId(paper)));
        const CupsPrintOptions chosen = PrinterOptions(printer, QStringLiteral("Testliste"));
        QCOMPARE(chosen.printer, printer.printerName());
        QCOMPARE(chosen.title, QStringLiteral("Testliste"));
        QStringList given;
        for (const CupsOption& o : CupsOptions(chosen))
            given << QString::fromUtf8(o.first + '=' + o.second);
        QCOMPARE(given, options);
    }

    // Sizes reach the printer as whole points, an exact half to the even one.
    void wholePoints_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("whole");
        QTest::newRow("10.5") << 10.5 << 10;
        QTest::newRow("11.5") << 11.5 << 12;
        QTest::newRow("9.4") << 9.4 << 9;
        QTest::newRow("12.6") << 12.6 << 13;
        QTest::newRow("0.3") << 0.3 << 1;
    }
    void wholePoints()
    {
        QFETCH(double, points);
        QFETCH(int, whole);
        QCOMPARE(WholePoints(points), whole);
    }

    // The font dialog starts from name, size and style letters and gives the
    // choice back as letters in the order f, i, s, u; a cancel leaves all.
    void fontDialog_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("plain") << QString() << QStringLiteral("Book") << QString();
        QTest::newRow("every style, any order") << QStringLiteral("usif") << QString() << QStringLiteral("fisu");
        QTest::newRow("made bold") << QStringLiteral("i") << QStringLiteral("Bold Oblique") << QStringLiteral("fi");
        QTest::newRow("made plain") << QStringLiteral("f") << QStringLiteral("Book") << QString();
    }
    void fontDialog()
    {
        QFETCH(QString, letters);
        QFETCH(QString, face);
        QFETCH(QString, chosen);
        QString name = QStringLiteral("DejaVu Sans");
        int size = 14;
        QString style = letters;
        QFont started;
        auto fontDialog = WhenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFontDialog*>(modal);
            QVERIFY(dialog);
            started = dialog->currentFont();
            if (!face.isEmpty())
                dialog->setCurrentFont(QFontDatabase::font(QStringLiteral("DejaVu Sans"), face, 14));
            dialog->accept();
        });
        QVERIFY(FontDialog(&window, name, size, style));
        QCOMPARE(started.family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(started.pointSize(), 14);
        QCOMPARE(started.bold(), letters.contains(QLatin1Char('f')));
        QCOMPARE(started.italic(), letters.contains(QLatin1Char('i')));
        QCOMPARE(started.underline(), letters.contains(QLatin1Char('u')));
        QCOMPARE(started.strikeOut(), letters.contains(QLatin1Char('s')));
        QCOMPARE(name, QStringLiteral("DejaVu Sans"));
        QCOMPARE(size, 14);
        QCOMPARE(style, chosen);

        auto cancelled = WhenModalShown([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        QString kept = QStringLiteral("fu");
        QVERIFY(!FontDialog(&window, name, size, kept));
        QCOMPARE(kept, QStringLiteral("fu"));
    }

    // A size typed into the dialog's size box, on a German desktop: either
    // decimal mark, whole points (an exact half to the even one), and no
    // more than the largest size the dialog lists (72 for an outline font).
    void typedFontSize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("size");
        QTest::newRow("10.5") << QStringLiteral("10.5") << 10;
        QTest::newRow("10,5") << QStringLiteral("10,5") << 10;
        QTest::newRow("11,5") << QStringLiteral("11,5") << 12;
        QTest::newRow("12") << QStringLiteral("12") << 12;
        QTest::newRow("1.000 is one point") << QStringLiteral("1.000") << 6; // the smallest size listed
        QTest::newRow("500 refused") << QStringLiteral("500") << 50; // the last 0 is refused
    }
    void typedFontSize()
    {
        QFETCH(QString, typed);
        QFETCH(int, size);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QString name = QStringLiteral("DejaVu Sans");
        int chosen = 14;
        QString style;
        QString shown;
        auto fontDialog = WhenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFontDialog*>(modal);
            QVERIFY(dialog);
            QLineEdit* box = nullptr;
            for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
                if (!edit->isReadOnly() && edit->validator())
                    box = edit;
            QVERIFY(box);
            box->setFocus();
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, typed);
            shown = box->text();
            dialog->accept();
        });
        const bool confirmed = FontDialog(&window, name, chosen, style);
        QLocale::setDefault(before);
        QVERIFY(confirmed);
        QVERIFY2(chosen == size, qPrintable(QStringLiteral("%1 (box: %2)").arg(chosen).arg(shown)));
        QVERIFY(chosen >= 6 && chosen <= 72);
    }
};

QTEST_MAIN(TestPrintJob)
#include "tst_printjob.moc"
