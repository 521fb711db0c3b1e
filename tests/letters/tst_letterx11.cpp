// The form-letter window of the running program on a real X server, with
// the program's own message boxes and dialogs: a test print and a mail merge answered "OK"
// and sent through the print dialog into a PDF file, the keys that leave
// the boxes with an input filter and close the window, the letter view
// following the focus, and the prompts the window opens belonging to it.

#include "CupsTestBed.h"
#include "LetterRun.h"
#include "ModalSteps.h"
#include "PdfWords.h"
#include "PrintJob.h"
#include "TemplateStore.h"
#include "TestFiles.h"
#include "MainWindowFixture.h"
#include "frmCmnDlg.h"
#include "frmSerbrief.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Xlib last: its macros (None, Bool, KeyPress …) would clash with the headers above.
#include "XKeyboard.h"

using namespace TestFiles;

Q_DECLARE_METATYPE(LetterRunMode)

namespace {

// The window an X window is transient for (WM_TRANSIENT_FOR), 0 for none.
xcb_window_t TransientFor(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t owner = 0;
    if (reply && xcb_get_property_value_length(reply) >= 4)
        owner = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return owner;
}

} // namespace

class TestLetterX11 : public QObject {
    Q_OBJECT

    XKeyboard keys;
    CupsTestBed cups;
    RealProgram program;

    QString path(const QString& name) const { return program.path(name); }
    QString store() const { return TemplateStorePath(program.dir.path() + QLatin1Char('/')); }

    // Opens the letter window from the main window's menu; steps run in it
    // (active, with the X focus) until they close it.
    void inLetterWindow(const std::function<void(frmSerbrief*)>& steps, QList<ModalSequence::Step> then = {})
    {
        then.prepend({"the letter window", Is<frmSerbrief>, [steps](QWidget* modal) {
                          auto* letter = static_cast<frmSerbrief*>(modal);
                          letter->activateWindow();
                          QVERIFY(QTest::qWaitForWindowActive(letter));
                          steps(letter);
                          if (letter->isVisible()) // the steps did not get as far as closing it
                              letter->findChild<QAction*>(QStringLiteral("M_Brief_14"))->trigger();
                      }});
        ModalSequence script(then);
        program.window->findChild<QAction*>(QStringLiteral("M_Druck_4"))->trigger();
    }
    static QWidget* named(frmSerbrief* letter, const QString& name) { return letter->findChild<QWidget*>(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(keys.usable());
        // Before the first print dialog asks for the printers (the bed is
        // there as root only; the queue's test says why when it is not).
        cups.start();
        QVERIFY(program.startOn(Records({Person(QStringLiteral("Meier")), Person(QStringLiteral("Schulz"))})));
    }
    void init()
    {
        program.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(program.window.get()));
    }
    void cleanupTestCase()
    {
        program.window.reset();
        cups.stop();
    }

    // "Test&druck" (or "&Serienbrieffunktion"), "OK" in the program's own
    // question, "PDF-&Datei..." in the print dialog and a name in the save
    // dialog: the letters in the file.
    void printIntoPdf_data()
    {
        QTest::addColumn<LetterRunMode>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("pages"); // a text each page shows
        QTest::newRow("test print") << LetterRunMode::TestPrint << QStringLiteral("BefSerbrief_4")
                                    << QStringList{QStringLiteral("« Adresse des Empfängers »")};
        QTest::newRow("mail merge") << LetterRunMode::MailMerge << QStringLiteral("BefSerbrief_5")
                                    << QStringList{QStringLiteral("Meier"), QStringLiteral("Schulz")};
    }
    void printIntoPdf()
    {
        QFETCH(LetterRunMode, mode);
        QFETCH(QString, button);
        QFETCH(QStringList, pages);
        const QString pdf = path(QStringLiteral("BRIEF_%1.pdf").arg(QTest::currentDataTag()).replace(' ', '_'));
        bool printed = false;
        inLetterWindow(
            [&](frmSerbrief* letter) {
                auto* body = qobject_cast<QPlainTextEdit*>(named(letter, QStringLiteral("TxtSerbrief_8")));
                body->setPlainText(QStringLiteral("wir laden Sie herzlich ein."));
                qobject_cast<QToolButton*>(named(letter, button))->click();
                printed = QFileInfo::exists(pdf);
            },
            {{"the question before the run", Is<QMessageBox>,
              [&](QWidget* modal) {
                  auto* box = static_cast<QMessageBox*>(modal);
                  QCOMPARE(box->text(), ConfirmRunText(mode));
                  QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
                  QVERIFY(Is<frmSerbrief>(box->parentWidget()));
                  QVERIFY(QTest::qWaitForWindowActive(box));
                  keys.press({XK_Return}); // "OK", the default button
              }},
             {"the print dialog", [](QWidget* w) { return w->objectName() == QLatin1String(kPrintDialogName); },
              [](QWidget* modal) {
                  auto* pdfButton = modal->findChild<QPushButton*>(QLatin1String(kPdfButtonName));
                  QVERIFY(pdfButton);
                  QTest::mouseClick(pdfButton, Qt::LeftButton);
              }},
             {"the save dialog", Is<QFileDialog>, [&](QWidget* modal) {
                  auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                  QVERIFY(name);
                  QVERIFY(QTest::qWaitForWindowActive(modal));
                  name->setFocus();
                  name->setText(pdf);
                  keys.press({XK_Return});
              }}});
        QVERIFY(printed);
        const QStringList shown = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(shown.size(), pages.size());
        for (qsizetype k = 0; k < pages.size(); ++k) {
            QVERIFY2(shown[k].contains(pages[k]), qPrintable(shown[k]));
            QVERIFY(shown[k].contains(QStringLiteral("wir laden Sie herzlich ein.")));
        }
        if (mode == LetterRunMode::TestPrint)
            QVERIFY(shown[0].contains(QStringLiteral("Sehr geehrt « Anrede »")));
    }

    // "&Serienbrieffunktion", "OK" in the program's own question, then a
    // CUPS printer chosen in the print dialog and "&Drucken": the queue
    // prints a letter for each address.
    void mailMergeToTheQueue()
    {
        REQUIRE_CUPS_TEST_BED(cups);
        QString printer;
        inLetterWindow(
            [&](frmSerbrief* letter) {
                auto* body = qobject_cast<QPlainTextEdit*>(named(letter, QStringLiteral("TxtSerbrief_8")));
                body->setPlainText(QStringLiteral("wir laden Sie herzlich ein."));
                qobject_cast<QToolButton*>(named(letter, QStringLiteral("BefSerbrief_5")))->click();
            },
            {{"the question before the run", Is<QMessageBox>,
              [&](QWidget* modal) {
                  QVERIFY(QTest::qWaitForWindowActive(modal));
                  keys.press({XK_Return}); // "OK", the default button
              }},
             {"the print dialog", [](QWidget* w) { return w->objectName() == QLatin1String(kPrintDialogName); },
              [&](QWidget* modal) {
                  auto* names = modal->findChild<QComboBox*>(QStringLiteral("printers"));
                  QVERIFY(names);
                  names->setCurrentIndex(names->findText(QLatin1String(CupsTestBed::kQueue)));
                  printer = names->currentText();
                  for (QPushButton* b : modal->findChildren<QPushButton*>())
                      if (b->text() == QLatin1String("&Drucken") && b->isEnabled())
                          return QTest::mouseClick(b, Qt::LeftButton);
                  qobject_cast<QDialog*>(modal)->reject();
                  QFAIL("no enabled \"&Drucken\" in the print dialog");
              }}});
        QCOMPARE(printer, QLatin1String(CupsTestBed::kQueue));
        const QString printed = cups.waitForJob();
        QVERIFY2(!printed.isEmpty(), "the queue printed nothing");
        const QStringList pages = PdfText(printed).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 2);
        QVERIFY2(pages[0].contains(QStringLiteral("Meier")), qPrintable(pages[0]));
        QVERIFY2(pages[1].contains(QStringLiteral("Schulz")), qPrintable(pages[1]));
        for (const QString& page : pages)
            QVERIFY(page.contains(QStringLiteral("wir laden Sie herzlich ein.")));
    }

    // Tab and Shift+Tab leave the range and distance boxes; Esc closes the
    // window as "&Beenden" does, storing the template.
    void keysLeaveTheFilteredBoxes()
    {
        inLetterWindow([&](frmSerbrief* letter) {
            QWidget* from = named(letter, QStringLiteral("TxtSBVonBis_0"));
            QWidget* to = named(letter, QStringLiteral("TxtSBVonBis_1"));
            keys.press({XK_Alt_L, XK_v});
            QTRY_COMPARE(QApplication::focusWidget(), from);
            keys.press({XK_Tab});
            QTRY_COMPARE(QApplication::focusWidget(), to);
            keys.press({XK_Tab});
            QTRY_VERIFY(QApplication::focusWidget() != to);
            keys.press({XK_Shift_L, XK_ISO_Left_Tab});
            QTRY_COMPARE(QApplication::focusWidget(), to);
            keys.press({XK_4});
            QTRY_COMPARE(qobject_cast<QLineEdit*>(to)->text(), QStringLiteral("4"));

            letter->findChild<QAction*>(QStringLiteral("M_Format_1"))->trigger();
            QWidget* top = named(letter, QStringLiteral("TxtObererRand_0"));
            QTRY_COMPARE(QApplication::focusWidget(), top);
            keys.press({XK_Tab});
            QTRY_VERIFY(QApplication::focusWidget() != top);
            keys.press({XK_Shift_L, XK_ISO_Left_Tab});
            QTRY_COMPARE(QApplication::focusWidget(), top);

            keys.press({XK_Escape});
            QTRY_VERIFY(!letter->isVisible());
        });
        QCOMPARE(GetFileAttributes(store()), kAttrReadOnly);
    }

    // Enter in the salutation moves into the body; the letter view shows
    // the body's cursor, also after typing.
    void viewFollowsTheFocus()
    {
        inLetterWindow([&](frmSerbrief* letter) {
            auto* view = letter->findChild<QScrollArea*>(QStringLiteral("PanAnsicht_0"));
            auto* body = qobject_cast<QPlainTextEdit*>(named(letter, QStringLiteral("TxtSerbrief_8")));
            QWidget* salutation = named(letter, QStringLiteral("TxtSerbrief_7"));
            body->clear();
            const auto cursorShown = [&] {
                const QRect cursor = body->cursorRect().translated(body->viewport()->mapTo(view->viewport(), QPoint()));
                return view->viewport()->rect().contains(cursor);
            };
            // The body starts below the part of the page shown at first.
            QVERIFY(!cursorShown());
            salutation->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), salutation);
            keys.press({XK_Return});
            QTRY_COMPARE(QApplication::focusWidget(), body);
            QTRY_VERIFY(cursorShown());
            // As much of the body as the view holds, from its top.
            QCOMPARE(body->mapTo(view->viewport(), QPoint()).y(), 10);
            view->verticalScrollBar()->setValue(0);
            keys.press({XK_a});
            QTRY_COMPARE(body->toPlainText(), QStringLiteral("a"));
            QTRY_VERIFY(cursorShown());
        });
    }

    // The search prompt and the special characters belong to the letter
    // window that asked, not to the main window behind it.
    void promptsBelongToTheLetterWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("Suchen") << QStringLiteral("M_Bearbeiten_8");
        QTest::newRow("Sonderzeichen") << QStringLiteral("M_Bearbeiten_11");
    }
    void promptsBelongToTheLetterWindow()
    {
        QFETCH(QString, item);
        xcb_window_t letterWindow = 0;
        xcb_window_t owner = 0;
        inLetterWindow(
            [&](frmSerbrief* letter) {
                letterWindow = xcb_window_t(letter->winId());
                letter->findChild<QAction*>(item)->trigger();
            },
            {{"the prompt", Is<frmCmnDlg>, [&](QWidget* modal) {
                  QVERIFY(QTest::qWaitForWindowActive(modal));
                  owner = TransientFor(modal);
                  static_cast<frmCmnDlg*>(modal)->reject(); // the pane's cancel button
              }}});
        QVERIFY(letterWindow != 0);
        QCOMPARE(owner, letterWindow);
        QVERIFY(owner != xcb_window_t(program.window->winId()));
    }
};

QTEST_MAIN(TestLetterX11)
#include "tst_letterx11.moc"
