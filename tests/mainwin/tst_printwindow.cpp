// The main window's printing: the print menu with and without the report
// engine, the copy of the current address to the clipboard, the record
// printing with its print-font pane and the address list, into PDF files
// through the print dialog.

#include "MainWindowFixture.h"
#include "CommonHelpers.h"
#include "ModalSteps.h"
#include "PdfWords.h"
#include "PrintJob.h"
#include "PrinterFont.h"
#include "ReportData.h"
#include "ReportEngine.h"
#include "ReportTemplate.h"
#include "frmAdrReport.h"
#include "DbEngine.h"
#include "frmCmnDlg.h"

#include <QAction>
#include <QRadioButton>
#include <QClipboard>
#include <QDialog>
#include <QFontDialog>
#include <QProgressDialog>
#include <QLineEdit>
#include <QPushButton>

using namespace TestFiles;

namespace {

// The print dialog's "PDF-Datei..." once it shows.
[[nodiscard]] ModalSteps ChoosePdfWhenAsked()
{
    return WhenModalShown([](QWidget* modal) { Click(modal, kPdfButtonName); });
}

const QString kDoctor = QStringLiteral("Dr. Hans Meier\r\nMuster GmbH\r\nHauptstr. 1\r\n12345 Musterstadt\r\n"
                                       "Tel.: 0123 456\r\nNotiz: Kunde\r\n");

// Records the report engine's runs with the files they name as they were.
struct RecordingEngine final : ReportEngine {
    QList<ReportEngineRun> runs;
    QList<QByteArray> reports;
    QList<QStringList> names; // the third person line of every row
    ReportEngineError start(const ReportEngineRun& run) override
    {
        runs << run;
        reports << Read(run.reportFile);
        QStringList rowNames;
        std::unique_ptr<DbDatabase> db;
        std::unique_ptr<DbTable> t;
        if (!DefaultDbEngine().openDatabase(run.dataFile, DbOpenOptions{false, true, QString()}, db)) {
            const bool report = !db->openTable(QStringLiteral("Adressen"), TableAccess::ReadOnly, t);
            if (report || !db->openTable(QStringLiteral("Etiketten"), TableAccess::ReadOnly, t))
                for (; !t->atEnd(); t->moveNext())
                    rowNames << (report ? t->value(1).toString().split(QLatin1Char('\r')).value(2)
                                        : t->value(0).toString());
        }
        names << rowNames;
        return {};
    }
};

AddressRecord Named(const QString& name)
{
    return Record(Segments({{AdrSeg::Nachname, name}, {AdrSeg::Ort, QStringLiteral("Ort")}}));
}

const QByteArray kEngineOn("[Optionen]\r\nDruckvorschau=1\r\n");

} // namespace

class TestPrintWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;

    bool start(const std::vector<AddressRecord>& records, const QByteArray& programIni = QByteArray())
    {
        program = std::make_unique<Program>();
        if (!programIni.isNull() && !Write(program->path(ProgramName() + QStringLiteral(".INI")), programIni))
            return false;
        return program->startOn(Records(records));
    }
    QString pdf() const { return program->path(QStringLiteral("KUNDEN.pdf")); }
    // "Erster", "Zweiter", "Dritter" with the report engine on, which records
    // its runs in seen_ instead of showing them.
    RecordingEngine* seen_ = nullptr;
    bool startThreeWithEngine()
    {
        if (!start(
                {Named(QStringLiteral("Erster")), Named(QStringLiteral("Zweiter")), Named(QStringLiteral("Dritter"))},
                kEngineOn))
            return false;
        auto engine = std::make_unique<RecordingEngine>();
        seen_ = engine.get();
        program->window->setReportEngine(std::move(engine));
        return true;
    }

private Q_SLOTS:
    // The report engine's work files lie in the temp folder, which the other
    // test programs' main windows clear when they close.
    void initTestCase() { UsePrivateRuntimeFolder(); }
    void init() { PrinterFont() = PrintFont(); }
    void cleanup() { program.reset(); }

    // Without the report engine the hidden item 0 is "&Report-Erstellung"
    // (the list with the own layout) and the engine's items are off; with
    // it, the engine's items stand and item 0 is hidden. Set-up, record printing and the clipboard copy are at hand;
    // letters and "Kopie externes Programm" are not.
    void menuState_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("engine");
        QTest::newRow("Druckvorschau absent") << QByteArray() << false;
        QTest::newRow("Druckvorschau=0") << QByteArray("[Optionen]\r\nDruckvorschau=0\r\n") << false;
        QTest::newRow("Druckvorschau=1") << QByteArray("[Optionen]\r\nDruckvorschau=1\r\n") << true;
    }
    void menuState()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, engine);
        QVERIFY(start({Record(WorkedExampleSegments())}, ini));
        const Program& p = *program;
        QCOMPARE(p.action("M_Druck_0")->isVisible(), !engine);
        if (!engine)
            QVERIFY(p.action("M_Druck_0")->isEnabled());
        if (!engine)
            QCOMPARE(p.action("M_Druck_0")->text(), QStringLiteral("&Report-Erstellung"));
        QCOMPARE(p.action("M_Druck_1")->isVisible(), engine);
        QCOMPARE(p.action("M_Druck_1")->isEnabled(), engine);
        QCOMPARE(p.action("M_Druck_3")->isEnabled(), engine);
        QVERIFY(p.action("M_Druck_4")->isEnabled());
        QVERIFY(p.action("M_Druck_5")->isSeparator());
        QVERIFY(p.action("M_Druck_6")->isEnabled());
        QCOMPARE(p.action("M_Druck_6")->text(), QStringLiteral("&Druckereinrichtung"));
        QCOMPARE(p.action("M_Druck_6")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
        QVERIFY(p.action("M_DSDrucken")->isEnabled());
        QVERIFY(p.action("M_DSZwischenablage")->isEnabled());
        QCOMPARE(p.action("M_DSZwischenablage")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QVERIFY(!p.action("M_DSExternes")->isEnabled());
        QCOMPARE(p.action("M_DSExternes")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    }

    // "&Report-Erstellung" lists every live address in browse order, with
    // the report piece, titled with the file's name, placed on the main window.
    void reportOfEveryAddress()
    {
        QVERIFY(startThreeWithEngine());
        RecordingEngine& seen = *seen_;
        program->action("M_Druck_1")->trigger();
        QCOMPARE(seen.runs.size(), 1);
        QCOMPARE(seen.runs[0].title, QStringLiteral("Report: KUNDEN.WDB"));
        QCOMPARE(seen.runs[0].window, program->window->frameGeometry());
        QCOMPARE(seen.reports[0], ReportPiece());
        QCOMPARE(seen.names[0],
                 (QStringList{QStringLiteral("Erster"), QStringLiteral("Zweiter"), QStringLiteral("Dritter")}));
        QVERIFY(program->prompter.messages.isEmpty());
    }

    // "&Etiketten-Generierung II" opens the chooser, whose format buttons
    // have the main window build the labels of the range.
    void labelChooserFromTheMenu()
    {
        QVERIFY(startThreeWithEngine());
        RecordingEngine& seen = *seen_;
        auto chooser = WhenModalShown([](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("frmAdrReport"));
            auto* to = modal->findChild<QLineEdit*>(QStringLiteral("TxtEtiVonBis_1"));
            QCOMPARE(to->text(), QStringLiteral("3"));
            to->setText(QStringLiteral("2"));
            modal->findChild<QAbstractButton*>(QStringLiteral("BefEtiReport_0"))->click();
            modal->findChild<QAbstractButton*>(QStringLiteral("BefEtiReport_6"))->click();
        });
        program->action("M_Druck_3")->trigger();
        QCOMPARE(program->prompter.lastText(), QString());
        QCOMPARE(seen.runs.size(), 1);
        QCOMPARE(seen.runs[0].title, frmAdrReport::FormatCaption(0));
        QCOMPARE(seen.reports[0], LabelPiece(0));
        QCOMPARE(seen.names[0], (QStringList{QStringLiteral("\r\rErster"), QStringLiteral("\r\rZweiter")}));
    }

    // The sheets of the label pane and of the format chooser (paper, first
    // label) are what the windows show after a restart; the chooser hands
    // its sheet to the engine.
    void labelSheetsSurviveARestart()
    {
        QVERIFY(startThreeWithEngine());
        RecordingEngine& seen = *seen_;
        const auto onPane = [&](const char* action, const std::function<void(QWidget*)>& steps) {
            auto pane = WhenModalShown(steps);
            program->action(action)->trigger();
            QVERIFY(pane.finish());
        };
        // As first shown: A4, label 1; then Letter from label 5 and from 3.
        QStringList shown;
        const auto read = [&](QWidget* modal, const char* letter, const char* first) {
            shown << (modal->findChild<QRadioButton*>(QLatin1String(letter))->isChecked() ? QStringLiteral("Letter")
                                                                                          : QStringLiteral("A4"))
                  << modal->findChild<QLineEdit*>(QLatin1String(first))->text();
        };
        onPane("M_Druck_2", [&](QWidget* modal) {
            read(modal, "OptEtiPapier_1", "TxtEtiBeginn");
            modal->findChild<QRadioButton*>(QStringLiteral("OptEtiPapier_1"))->click();
            modal->findChild<QLineEdit*>(QStringLiteral("TxtEtiBeginn"))->setText(QStringLiteral("5"));
            modal->findChild<QAbstractButton*>(QStringLiteral("BefEtiAusgabe_1"))->click();
        });
        onPane("M_Druck_3", [&](QWidget* modal) {
            read(modal, "OptEtiReportPapier_1", "TxtEtiReportBeginn");
            modal->findChild<QRadioButton*>(QStringLiteral("OptEtiReportPapier_1"))->click();
            modal->findChild<QLineEdit*>(QStringLiteral("TxtEtiReportBeginn"))->setText(QStringLiteral("3"));
            modal->findChild<QAbstractButton*>(QStringLiteral("BefEtiReport_0"))->click();
            modal->findChild<QAbstractButton*>(QStringLiteral("BefEtiReport_6"))->click();
        });
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("A4"), QStringLiteral("1"), QStringLiteral("A4"), QStringLiteral("1")}));
        QCOMPARE(seen.runs.size(), 1);
        QCOMPARE(seen.runs[0].paper, Paper::Letter);
        QCOMPARE(seen.runs[0].firstLabel, 3);

        QVERIFY(program->window->CloseSequence(false));
        const QByteArray ini = Read(program->path(ProgramName() + QStringLiteral(".INI")));
        const QByteArray lf = QByteArray(ini).replace("\r\n", "\n");
        QVERIFY2(lf.contains("[Etiketten]\nPapier=Letter\nBeginn=5\n") &&
                     lf.contains("[Etiketten-Formate]\nPapier=Letter\nBeginn=3\n"),
                 ini.constData());
        program->window.reset();
        QVERIFY(program->start(program->wdb()));
        shown.clear();
        onPane("M_Druck_2", [&](QWidget* modal) {
            read(modal, "OptEtiPapier_1", "TxtEtiBeginn");
            modal->findChild<QAbstractButton*>(QStringLiteral("BefEtiAusgabe_1"))->click();
        });
        onPane("M_Druck_3", [&](QWidget* modal) {
            read(modal, "OptEtiReportPapier_1", "TxtEtiReportBeginn");
            modal->findChild<QAbstractButton*>(QStringLiteral("BefEtiReport_6"))->click();
        });
        QCOMPARE(shown, (QStringList{QStringLiteral("Letter"), QStringLiteral("5"), QStringLiteral("Letter"),
                                     QStringLiteral("3")}));
    }

    // Toolbar button 13 and Ctrl+D open the set-up form of the print dialog.
    void printerSetupFromTheToolbar()
    {
        QVERIFY(start({Record(WorkedExampleSegments())}));
        QString shown;
        auto setup = WhenModalShown([&](QWidget* modal) {
            shown = modal->windowTitle();
            qobject_cast<QDialog*>(modal)->reject();
        });
        QTest::mouseClick(program->find<QWidget>(QStringLiteral("BefMenueSymbol_13")), Qt::LeftButton);
        QTRY_COMPARE(shown, QStringLiteral("Druckereinrichtung"));
        QVERIFY(!QApplication::overrideCursor());
    }

    // The record text exactly, with CR LF; an edit not yet saved is saved
    // first and the index written; an empty address leaves the clipboard as
    // it was.
    void copyToTheClipboard()
    {
        QVERIFY(start({Record(WorkedExampleSegments()), Record(QStringList())}));
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("vorher"));
        program->box(AdrSeg::Ort)->setText(QStringLiteral("Musterstadt"));
        program->box(AdrSeg::Notiz)->setText(QStringLiteral("Kunde!"));
        program->action("M_DSZwischenablage")->trigger();
        QString expected = kDoctor;
        expected.replace(QStringLiteral("Notiz: Kunde"), QStringLiteral("Notiz: Kunde!"));
        QCOMPARE(clipboard->text(), expected);
        QVERIFY(!program->window->database().IsRecordChanged());
        QVERIFY(Read(program->wdb()).contains("Kunde!"));
        QVERIFY(program->prompter.messages.isEmpty());

        clipboard->setText(QStringLiteral("vorher"));
        program->scroll()->setValue(2);
        QCOMPARE(program->box(AdrSeg::Nachname)->text(), QString());
        program->action("M_DSZwischenablage")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("vorher"));
        QVERIFY(program->prompter.messages.isEmpty());
    }

    // The print-font pane: only "&OK" goes on to the print; "&Abbrechen", Esc
    // and closing the window print nothing.
    void printFontPaneAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("printed");
        QTest::newRow("OK") << QStringLiteral("ok") << true;
        QTest::newRow("Abbrechen") << QStringLiteral("cancel") << false;
        QTest::newRow("Esc") << QStringLiteral("esc") << false;
        QTest::newRow("closed") << QStringLiteral("close") << false;
    }
    void printFontPaneAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, printed);
        QVERIFY(start({Record(WorkedExampleSegments())}));
        program->prompter.chosenFiles << pdf();
        QString title;
        QString sample;
        QString size;
        ModalSteps printDialog;
        auto fontPane = WhenModalShown([&](QWidget* pane) {
            title = pane->windowTitle();
            sample = pane->findChild<QLabel*>(QStringLiteral("BezSchriftWahl_0"))->accessibleName();
            size = pane->findChild<QLabel*>(QStringLiteral("BezSchriftWahl_1"))->text();
            if (answer == QLatin1String("ok")) {
                printDialog = ChoosePdfWhenAsked();
                Click(pane, "BefDrucken_0");
            } else if (answer == QLatin1String("cancel")) {
                Click(pane, "BefDrucken_1");
            } else if (answer == QLatin1String("esc")) {
                QTest::keyClick(pane, Qt::Key_Escape);
            } else {
                pane->close();
            }
        });
        QTest::keyClick(program->box(AdrSeg::Nachname), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(title, QStringLiteral("Drucken"));
        QCOMPARE(sample, QStringLiteral("Arial"));
        QCOMPARE(size, QStringLiteral("10"));
        QCOMPARE(QFileInfo::exists(pdf()), printed);
        QCOMPARE(program->prompter.fileRequests.size(), printed ? 1 : 0);
        QVERIFY(!program->window->commonDialog().isVisible());
    }

    // "&Ändern..." opens the font dialog; the choice (10.5 pt, bold, italic)
    // reaches the pane and the printer font in whole points (the dialog
    // itself rounds 10.5 up to 11), and the page
    // printed in it carries caption, date, file and the address.
    void recordPrintInTheChosenFont()
    {
        QVERIFY(start({Record(WorkedExampleSegments())}));
        program->prompter.chosenFiles << pdf();
        QString sizeShown;
        QString sampleShown;
        ModalSteps printDialog;
        auto fontPane = WhenModalShown([&](QWidget* pane) {
            auto fontDialog = WhenModalShown(
                [&](QWidget* fonts) {
                    auto* dialog = qobject_cast<QFontDialog*>(fonts);
                    QVERIFY(dialog);
                    QFont chosen(QStringLiteral("DejaVu Serif"));
                    chosen.setPointSizeF(10.5);
                    chosen.setBold(true);
                    chosen.setItalic(true);
                    dialog->setCurrentFont(chosen);
                    dialog->accept();
                },
                pane);
            Click(pane, "BefDrucken_2");
            sizeShown = pane->findChild<QLabel*>(QStringLiteral("BezSchriftWahl_1"))->text();
            sampleShown = pane->findChild<QLabel*>(QStringLiteral("BezSchriftWahl_0"))->text();
            printDialog = ChoosePdfWhenAsked();
            Click(pane, "BefDrucken_0");
        });
        program->action("M_DSDrucken")->trigger();
        QCOMPARE(sizeShown, QStringLiteral("11"));
        QCOMPARE(sampleShown, QStringLiteral("DejaVu Serif"));
        QCOMPARE(PrinterFont(), (PrintFont{QStringLiteral("DejaVu Serif"), 11, true, true}));
        const QString text = PdfText(pdf());
        for (const QString& part :
             {QStringLiteral("Vennacor"), TodayText(), QStringLiteral("Datei: ") + program->wdb(),
              QStringLiteral("Dr. Hans Meier"), QStringLiteral("12345 Musterstadt"), QStringLiteral("Notiz: Kunde")})
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in ") + text));
        QCOMPARE(text.count(QLatin1Char('\f')), 1);
    }

    // An empty address prints nothing after the pane: no output is asked for.
    void emptyRecordPrintsNothing()
    {
        QVERIFY(start({Record(QStringList())}));
        bool asked = false;
        ModalSteps printDialog;
        auto printPane = WhenModalShown([&](QWidget* pane) {
            printDialog = WhenModalShown([&](QWidget*) { asked = true; }, pane, ModalSteps::Optional);
            Click(pane, "BefDrucken_0");
        });
        program->action("M_DSDrucken")->trigger();
        QTest::qWait(100);
        QVERIFY(!asked);
        QVERIFY(!QFileInfo::exists(pdf()));
    }

    // "&Report-Erstellung" without the report engine: every address in the
    // list, page by page, into the PDF file; the address shown stays.
    void addressListIntoAPdf()
    {
        std::vector<AddressRecord> records;
        for (int i = 1; i <= 40; ++i)
            records.push_back(
                Person(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Vorname")));
        QVERIFY(start(records));
        program->prompter.chosenFiles << pdf();
        auto printDialog = ChoosePdfWhenAsked();
        program->action("M_Druck_0")->trigger();
        QCOMPARE(program->prompter.fileRequests[0].initialName, QStringLiteral("KUNDEN.pdf"));
        const QString text = PdfText(pdf());
        // pdftotext gives the page labels "- 1 -" without their blanks.
        QVERIFY2(text.contains(QStringLiteral("-1-")) && text.contains(QStringLiteral("-2-")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Name01")) && text.contains(QStringLiteral("Name40")));
        QVERIFY(text.contains(QStringLiteral("KUNDEN.WDB")));
        QCOMPARE(program->box(AdrSeg::Nachname)->text(), QStringLiteral("Name01"));
        QCOMPARE(PrinterFont(), (PrintFont{QStringLiteral("Arial"), 10}));
        QVERIFY(!QApplication::overrideCursor());
    }

    // Stopped from the progress dialog: no file under the chosen name.
    void cancelledListLeavesNoFile()
    {
        std::vector<AddressRecord> records(3000, Person(QStringLiteral("Schmidt"), QStringLiteral("Bernd")));
        QVERIFY(start(records));
        program->prompter.chosenFiles << pdf();
        bool cancelled = false;
        auto printDialog = WhenModalShown([&](QWidget* modal) {
            auto* poll = new QTimer(program->window.get());
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                if (auto* progress = program->window->findChild<QProgressDialog*>(QLatin1String(kProgressName))) {
                    if (progress->value() > 0) {
                        progress->cancel();
                        cancelled = true;
                        poll->stop();
                    }
                }
            });
            poll->start(1);
            Click(modal, kPdfButtonName);
        });
        program->action("M_Druck_0")->trigger();
        QVERIFY(cancelled);
        QVERIFY(!QFileInfo::exists(pdf()));
        QCOMPARE(QDir(program->dir.path())
                     .entryList({QStringLiteral("*.pdf*"), QStringLiteral(".*pdf*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }
};

QTEST_MAIN(TestPrintWindow)
#include "tst_printwindow.moc"
