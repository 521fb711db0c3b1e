// The print dialogs on a real X server, in German, with the program's real
// message boxes (QtPrompter): every access key of the print dialog once, the
// set-up form without page range and copies and keeping its paper, the
// address list and the labels printed from the main window to a CUPS queue
// whose printer cannot print to the sheet's edges (CupsTestBed): everything
// lies in the printable area, at its size, and a page range chosen in the
// dialog is printed alone; the labels into a PDF file through the save dialog.

#include "CupsTestBed.h"
#include "ModalSteps.h"
#include "PdfWords.h"
#include "PrintJob.h"
#include "PrintSetup.h"
#include "QtPrompter.h"
#include "TestFiles.h"
#include "frmAdrBuch.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLibraryInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTranslator>

#include <functional>

using namespace TestFiles;

namespace {

// The access key of a caption ("&Drucken" → D), or nothing.
QChar AccessKey(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toUpper();
        ++i;
    }
    return {};
}

// The access keys of the visible buttons and labels of a window, by key.
QMultiMap<QChar, QString> AccessKeys(QWidget* window)
{
    QMultiMap<QChar, QString> keys;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(window) && !AccessKey(b->text()).isNull())
            keys.insert(AccessKey(b->text()), b->text());
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisibleTo(window) && l->buddy() && !AccessKey(l->text()).isNull())
            keys.insert(AccessKey(l->text()), l->text());
    return keys;
}

QStringList Doubled(const QMultiMap<QChar, QString>& keys)
{
    QStringList doubled;
    for (const QChar k : keys.uniqueKeys())
        if (keys.count(k) > 1)
            doubled << QStringList(keys.values(k)).join(QStringLiteral(" / "));
    return doubled;
}

// n addresses "Name1" … in a database of their own.
QByteArray Addresses(int n)
{
    std::vector<AddressRecord> records;
    for (int i = 1; i <= n; ++i)
        records.push_back(Person(QStringLiteral("Name%1").arg(i), QStringLiteral("Eva")));
    return Records(records);
}

struct Window {
    QTemporaryDir dir;
    QtPrompter prompter;
    std::unique_ptr<frmAdrBuch> main;
    bool start(const QByteArray& data)
    {
        const QString wdb = dir.filePath(QStringLiteral("KUNDEN.WDB"));
        if (!Write(wdb, data))
            return false;
        StartConfig config;
        config.programFolder = dir.path() + QLatin1Char('/');
        config.commandLine = wdb;
        main = std::make_unique<frmAdrBuch>(prompter, config);
        return main->Start() && QTest::qWaitForWindowExposed(main.get());
    }
};

// Clicks the visible button of the dialog whose access key is key. A
// button that should open no window of its own (opens false) is clicked
// with a watch for one: a window that opens all the same (a doubled key
// taking the wrong button) fails the test and is closed, rather than
// waiting for an answer that never comes.
void AltKey(QWidget* dialog, char key, bool opens = true)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(dialog) && AccessKey(b->text()) == QLatin1Char(key)) {
            ModalSteps stray;
            if (!opens)
                stray = ModalSteps(
                    [key](QWidget* window) {
                        const QByteArray what = "the key " + QByteArray(1, key) + " opened " +
                                                window->windowTitle().toUtf8();
                        QTest::qFail(what.constData(), __FILE__, __LINE__);
                        if (auto* d = qobject_cast<QDialog*>(window))
                            d->reject();
                    },
                    dialog, ModalSteps::Optional);
            QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
            QTest::qWait(20);
            return;
        }
    qWarning("no button with the access key %c", key);
}

// A dialog the steps left open is closed, so that the test goes on.
void CloseIfOpen(QWidget* dialog)
{
    if (dialog->isVisible()) {
        qWarning("%s was left open", qPrintable(dialog->objectName()));
        qobject_cast<QDialog*>(dialog)->reject();
    }
}

int PageCount(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(30000))
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromLatin1(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TestPrintDialogs : public QObject {
    Q_OBJECT

    QTranslator german;
    CupsTestBed cups;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        UsePrivateRuntimeFolder();
        // As the program: Qt's own texts in German.
        if (german.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&german);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Before the first print dialog asks for printers.
        cups.start();
    }
    void cleanupTestCase() { cups.stop(); }

    // Every access key of the print dialog belongs to one control, with the
    // options shown or not.
    void accessKeysOnce()
    {
        Window w;
        QVERIFY(w.start(Addresses(3)));
        QStringList doubled, doubledWithOptions, keys;
        bool closed = false;
        auto printDialog = WhenModalShown([&](QWidget* dialog) {
            doubled = Doubled(AccessKeys(dialog));
            keys = AccessKeys(dialog).values();
            AltKey(dialog, 'E', false); // "&Einstellungen >>"
            doubledWithOptions = Doubled(AccessKeys(dialog));
            AltKey(dialog, 'A', false); // "&Abbrechen"
            closed = !dialog->isVisible();
            CloseIfOpen(dialog);
        });
        w.main->findChild<QAction*>(QStringLiteral("M_Druck_0"))->trigger();
        QVERIFY2(printDialog.finish(), "no print dialog");
        QVERIFY2(doubled.isEmpty(), qPrintable(doubled.join(QStringLiteral("; "))));
        QVERIFY2(doubledWithOptions.isEmpty(), qPrintable(doubledWithOptions.join(QStringLiteral("; "))));
        QVERIFY2(keys.contains(QStringLiteral("&PDF-Datei...")) && keys.contains(QStringLiteral("&Drucken")),
                 qPrintable(keys.join(QStringLiteral(", "))));
        QVERIFY(closed);
    }

    // "Druckereinrichtung" (Ctrl+D): printer, paper and orientation, but no
    // page range and no copies, also with its options shown.
    void setupWithoutRangeAndCopies()
    {
        Window w;
        QVERIFY(w.start(Addresses(3)));
        bool range = true, copies = true;
        QString title;
        auto setup = WhenModalShown([&](QWidget* dialog) {
            title = dialog->windowTitle();
            // The options shown by their own button, whatever its access key.
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text().contains(QStringLiteral("Einstellungen")))
                    b->click();
            QTest::qWait(50);
            auto* from = dialog->findChild<QSpinBox*>(QStringLiteral("from"));
            auto* count = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
            range = from && from->isVisibleTo(dialog);
            copies = count && count->isVisibleTo(dialog);
            qobject_cast<QDialog*>(dialog)->reject();
        });
        QTest::keyClick(w.main.get(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY2(setup.finish(), "no set-up dialog");
        QCOMPARE(title, QStringLiteral("Druckereinrichtung"));
        QVERIFY(!range);
        QVERIFY(!copies);
    }

    // The paper and orientation confirmed in "Druckereinrichtung" are what
    // the set-up shows when it opens again, and what the print dialog of
    // the next job starts from.
    void setupKeepsPaperAndOrientation()
    {
        REQUIRE_CUPS_TEST_BED(cups);
        Window w;
        QVERIFY(w.start(Addresses(3)));
        // Opens the set-up, reads its paper and orientation from its
        // properties and, when paper is given, chooses it there.
        const auto setUp = [&](const QString& paper, bool landscape, QString* shownPaper, bool* shownLandscape) {
            auto setup = WhenModalShown([&](QWidget* dialog) {
                auto* names = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
                QVERIFY(names);
                names->setCurrentIndex(names->findText(QLatin1String(CupsTestBed::kQueue)));
                auto properties = WhenModalShown(
                    [&](QWidget* sheet) {
                        auto* sizes = sheet->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
                        auto* across = sheet->findChild<QRadioButton*>(QStringLiteral("landscape"));
                        auto* upright = sheet->findChild<QRadioButton*>(QStringLiteral("portrait"));
                        QVERIFY(sizes && across && upright);
                        *shownPaper = sizes->currentText();
                        *shownLandscape = across->isChecked();
                        if (!paper.isEmpty()) {
                            sizes->setCurrentIndex(sizes->findText(paper, Qt::MatchStartsWith));
                            (landscape ? across : upright)->click();
                        }
                        qobject_cast<QDialog*>(sheet)->accept();
                    },
                    dialog);
                AltKey(dialog, 'I'); // "E&igenschaften"
                QVERIFY(properties.finish());
                AltKey(dialog, 'O');
                CloseIfOpen(dialog);
            });
            QTest::keyClick(w.main.get(), Qt::Key_D, Qt::ControlModifier);
            QVERIFY2(setup.finish(), "no set-up dialog");
        };
        QString paper;
        bool landscape = false;
        setUp(QStringLiteral("US Letter"), true, &paper, &landscape);
        QVERIFY2(paper.startsWith(QStringLiteral("A4")), qPrintable(paper));
        QVERIFY(!landscape);
        setUp(QString(), false, &paper, &landscape);
        QVERIFY2(paper.startsWith(QStringLiteral("US Letter")), qPrintable(paper));
        QVERIFY(landscape);
        // The next job prints on that paper (the pages upright, as every
        // layout is drawn), though its print dialog's properties stay shut.
        auto printDialog = WhenModalShown([&](QWidget* dialog) {
            AltKey(dialog, 'D'); // "&Drucken"
            CloseIfOpen(dialog);
        });
        w.main->findChild<QAction*>(QStringLiteral("M_Druck_0"))->trigger();
        QVERIFY2(printDialog.finish(), "no print dialog");
        const QString printed = cups.waitForJob();
        QVERIFY2(!printed.isEmpty(), "the queue printed nothing");
        QCOMPARE(PdfPageSizes(printed).value(0), QSizeF(612, 792));
        // Back to A4 upright for the tests after this one.
        setUp(QStringLiteral("A4"), false, &paper, &landscape);
        setUp(QString(), false, &paper, &landscape);
        QVERIFY2(paper.startsWith(QStringLiteral("A4")), qPrintable(paper));
        QVERIFY(!landscape);
    }

    // The list printed to the queue with margins: every word within the
    // printable area, the page A4 and drawn unscaled (the footer 200 twips
    // above the printable area's bottom edge, as on the printer).
    void listToAQueueWithMargins()
    {
        REQUIRE_CUPS_TEST_BED(cups);
        Window w;
        QVERIFY(w.start(Addresses(12)));
        QString printer;
        auto printDialog = WhenModalShown([&](QWidget* dialog) {
            auto* names = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            QVERIFY(names);
            names->setCurrentIndex(names->findText(QLatin1String(CupsTestBed::kQueue)));
            printer = names->currentText();
            AltKey(dialog, 'D'); // "&Drucken"
            CloseIfOpen(dialog);
        });
        w.main->findChild<QAction*>(QStringLiteral("M_Druck_0"))->trigger();
        QVERIFY2(printDialog.finish(), "no print dialog");
        QCOMPARE(printer, QLatin1String(CupsTestBed::kQueue));
        const QString printed = cups.waitForJob();
        QVERIFY2(!printed.isEmpty(), "the queue printed nothing");
        const QList<PdfPage> pages = PdfPages(printed);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(PageCount(printed), 2);
        double lowest = 0;
        bool footer = false;
        for (const PdfWord& word : pages[0] + pages[1]) {
            QVERIFY2(word.x0 >= CupsTestBed::kLeft * 20 - 1 && word.x1 <= (595 - CupsTestBed::kRight) * 20 + 1 &&
                         word.y0 >= CupsTestBed::kTop * 20 - 1 && word.y1 <= (842 - CupsTestBed::kBottom) * 20 + 1,
                     qPrintable(word.text));
            lowest = std::max(lowest, word.y1);
            footer = footer || word.text == QLatin1String("KUNDEN.WDB");
        }
        QVERIFY(footer);
        // The printable area is 15400 twips high: the footer's 7 pt line
        // begins T = 180 + 200 twips above its bottom (at 15740 twips from
        // the sheet's top edge) and ends within the area.
        QVERIFY2(lowest > (842 - CupsTestBed::kBottom) * 20 - 400, qPrintable(QString::number(lowest)));
    }

    void labelsToAQueueWithMargins_data()
    {
        QTest::addColumn<bool>("letter");
        QTest::newRow("A4") << false;
        QTest::newRow("Letter from label 5") << true;
    }

    // The labels of the label pane printed to the queue with margins: the
    // paper of the pane, every word within the printable area, the first
    // label at its margins from the sheet's edges.
    void labelsToAQueueWithMargins()
    {
        QFETCH(bool, letter);
        REQUIRE_CUPS_TEST_BED(cups);
        Window w;
        QVERIFY(w.start(Addresses(20)));
        bool printed = false;
        auto pane = WhenModalShown([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("frmAdrAuswahl"));
            if (letter) {
                // Keys go to the focus of the active pane (a busy machine
                // shows it a little later).
                QVERIFY(QTest::qWaitForWindowActive(modal));
                QTRY_VERIFY(QApplication::focusWidget());
                // An access key clicks its button after a short flash.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier); // "&Letter"
                QTest::qWait(300);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier); // "&Beginn bei Etikett:"
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
                QVERIFY(modal->findChild<QRadioButton*>(QStringLiteral("OptEtiPapier_1"))->isChecked());
                QCOMPARE(modal->findChild<QLineEdit*>(QStringLiteral("TxtEtiBeginn"))->text(), QStringLiteral("5"));
            }
            auto printDialog = WhenModalShown(
                [&](QWidget* dialog) {
                    auto* names = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
                    names->setCurrentIndex(names->findText(QLatin1String(CupsTestBed::kQueue)));
                    AltKey(dialog, 'D'); // "&Drucken"
                    printed = !dialog->isVisible();
                    CloseIfOpen(dialog);
                },
                modal);
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BefEtiAusgabe_0")), Qt::LeftButton);
            QVERIFY(printDialog.finish());
            CloseIfOpen(modal);
        });
        w.main->findChild<QAction*>(QStringLiteral("M_Druck_2"))->trigger();
        QVERIFY2(pane.finish(), "no label pane");
        QVERIFY(printed);
        const QString pdf = cups.waitForJob();
        QVERIFY2(!pdf.isEmpty(), "the queue printed nothing");
        const QSizeF sheet = letter ? QSizeF(612, 792) : QSizeF(595, 842);
        const QList<QSizeF> sizes = PdfPageSizes(pdf);
        QCOMPARE(sizes.size(), 2); // 14 labels a sheet
        for (const QSizeF& size : sizes)
            QCOMPARE(size, sheet);
        const QList<PdfPage> pages = PdfPages(pdf);
        int words = 0;
        for (const PdfPage& page : pages)
            for (const PdfWord& word : page) {
                ++words;
                QVERIFY2(word.x0 >= CupsTestBed::kLeft * 20 - 1 &&
                             word.x1 <= (sheet.width() - CupsTestBed::kRight) * 20 + 1 &&
                             word.y0 >= CupsTestBed::kTop * 20 - 1 &&
                             word.y1 <= (sheet.height() - CupsTestBed::kBottom) * 20 + 1,
                         qPrintable(word.text));
            }
        QCOMPARE(words, 2 * 20); // "Eva NameN" on every label
        // The first label: in the third row (9,60 cm) when the sheet begins
        // at label 5, else in the first (1,40 cm); the left column at 0,70 cm.
        QVERIFY(!pages.first().isEmpty() && pages.first().size() > 1);
        const auto first = pages.first().begin(); // "Eva" of "Eva Name1"
        QCOMPARE(std::next(first)->text, QStringLiteral("Name1"));
        QVERIFY2(qAbs(first->y0 - (letter ? 9.6 : 1.4) * 567) < 60, qPrintable(QString::number(first->y0)));
        QVERIFY2(qAbs(first->x0 - 0.7 * 567) < 60, qPrintable(QString::number(first->x0)));
    }

    // The label pane, the print dialog's "&PDF-Datei..." and the program's
    // save dialog (a real QFileDialog through the QtPrompter): the PDF file
    // has the labels on the pane's paper.
    void labelsIntoAPdfFile()
    {
        Window w;
        QVERIFY(w.start(Addresses(3)));
        const QString pdf = w.dir.filePath(QStringLiteral("bogen.pdf"));
        QString offered;
        ModalSteps save;
        auto pane = WhenModalShown([&](QWidget* modal) {
            QVERIFY(QTest::qWaitForWindowActive(modal));
            QTRY_VERIFY(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier); // "&Letter"
            QTest::qWait(300);
            auto printDialog = WhenModalShown(
                [&](QWidget* dialog) {
                    // The save dialog comes once the print dialog is gone.
                    save = WhenModalShown(
                        [&](QWidget* files) {
                            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                            QVERIFY2(name, qPrintable(files->objectName()));
                            offered = name->text();
                            name->setFocus();
                            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                            // It opens in the database's folder.
                            QTest::keyClicks(name, QStringLiteral("bogen.pdf"));
                            QTest::keyClick(name, Qt::Key_Return);
                            CloseIfOpen(files);
                        },
                        modal);
                    AltKey(dialog, 'P'); // "&PDF-Datei..."
                    CloseIfOpen(dialog);
                },
                modal);
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BefEtiAusgabe_0")), Qt::LeftButton);
            QVERIFY(printDialog.finish());
            QVERIFY(save.finish());
            CloseIfOpen(modal);
        });
        w.main->findChild<QAction*>(QStringLiteral("M_Druck_2"))->trigger();
        QVERIFY2(pane.finish(), "no label pane");
        QCOMPARE(offered, QStringLiteral("KUNDEN.pdf"));
        QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
        QCOMPARE(PdfPageSizes(pdf), QList<QSizeF>{QSizeF(612, 792)});
        const QString text = PdfText(pdf);
        for (const char* name : {"Name1", "Name2", "Name3"})
            QVERIFY2(text.contains(QLatin1String(name)), qPrintable(text));
    }

    // "Seiten von 2 bis 2" prints the second page alone.
    void pageRangeToTheQueue()
    {
        REQUIRE_CUPS_TEST_BED(cups);
        Window w;
        QVERIFY(w.start(Addresses(40)));
        auto printDialog = WhenModalShown([&](QWidget* dialog) {
            auto* names = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            names->setCurrentIndex(names->findText(QLatin1String(CupsTestBed::kQueue)));
            AltKey(dialog, 'E', false);
            QTest::qWait(50);
            dialog->findChild<QRadioButton*>(QStringLiteral("printRange"))->click();
            dialog->findChild<QSpinBox*>(QStringLiteral("to"))->setValue(2);
            dialog->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(2);
            AltKey(dialog, 'D');
            CloseIfOpen(dialog);
        });
        w.main->findChild<QAction*>(QStringLiteral("M_Druck_0"))->trigger();
        QVERIFY2(printDialog.finish(), "no print dialog");
        const QString printed = cups.waitForJob();
        QVERIFY2(!printed.isEmpty(), "the queue printed nothing");
        QCOMPARE(PageCount(printed), 1);
        const QString text = PdfText(printed);
        QVERIFY2(QString(text).remove(QLatin1Char(' ')).contains(QStringLiteral("-2-")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Name1\n")) && !text.contains(QStringLiteral("Name40")));
    }
};

QTEST_MAIN(TestPrintDialogs)
#include "tst_printdialogs.moc"
