// The main window on a real X server with the real message boxes: a
// double-click on the Telefon box hands the number, as it is written, to the
// dial command of the settings, and refuses one that begins with "-"; the
// overview opened from the keyboard fits its columns so that every text shows
// whole.

#include "MainWindowFixture.h"

#include "FileHelpers.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <memory>

#include "ModalSteps.h"

// Xlib last: its macros (None, Bool, KeyPress …) would clash with the headers above.
#include "XKeyboard.h"

using namespace TestFiles;

namespace {

// A dial command that writes its arguments, one a line, into a file.
struct DialScript {
    QTemporaryDir dir;
    QString script = dir.path() + QStringLiteral("/waehlen.sh");
    QString output = dir.path() + QStringLiteral("/args.txt");
    DialScript()
    {
        Write(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + output.toUtf8() +
                          ".part\"\nmv \"" + output.toUtf8() + ".part\" \"" + output.toUtf8() + "\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// Two real clicks of the left button, through the server, in the middle of w.
void DoubleClick(QWidget* w)
{
    Display* dpy = XOpenDisplay(nullptr);
    QVERIFY(dpy);
    const QPoint at = w->mapToGlobal(w->rect().center());
    XTestFakeMotionEvent(dpy, -1, at.x(), at.y(), CurrentTime);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    }
    XFlush(dpy);
    XCloseDisplay(dpy);
}

} // namespace

class TestX11Telefon : public QObject {
    Q_OBJECT

    XKeyboard keys;
    DialScript dial;
    RealProgram p;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(keys.usable());
        // The program's own font, as it sets it at its start.
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPointSizeF(8.25);
        font.setStyleHint(QFont::SansSerif);
        QApplication::setFont(font);
    }

    void init()
    {
        // The dial command of the program's settings.
        QVERIFY(Write(p.path(ProgramName() + QStringLiteral(".INI")),
                      "[Optionen]\r\nWaehlbefehl=\"" + QFile::encodeName(dial.script) + "\" %1\r\n"));
        QVERIFY(p.startOn(Records({Record(Segments({{AdrSeg::Titel, QStringLiteral("Dr.")},
                                                    {AdrSeg::Nachname, QStringLiteral("Meier")},
                                                    {AdrSeg::Firma1, QStringLiteral("F1-1")},
                                                    {AdrSeg::Plz, QStringLiteral("53111")},
                                                    {AdrSeg::Ort, QStringLiteral("Bonn")},
                                                    {AdrSeg::Telefon, QStringLiteral("*31#0301234")}})),
                                   Record(Segments({{AdrSeg::Nachname, QStringLiteral("Li")},
                                                    {AdrSeg::Ort, QStringLiteral("Ulm")},
                                                    {AdrSeg::Telefon, QStringLiteral("0228,,12")}}))})));
        p.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
    }

    void cleanup() { p.window.reset(); }

    // The number as the box shows it reaches the dial program, "#" and
    // commas included; one that begins with "-" is refused in a message box.
    void doubleClickDials()
    {
        QLineEdit* telefon = p.box(AdrSeg::Telefon);
        QCOMPARE(telefon->text(), QStringLiteral("*31#0301234"));
        QString unexpected;
        auto noBox = WhenModalShown(
            [&](QWidget* modal) {
                unexpected = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
                modal->close();
            },
            nullptr, ModalSteps::Optional);
        DoubleClick(telefon);
        QTRY_VERIFY(QFile::exists(dial.output) || !unexpected.isEmpty());
        QCOMPARE(unexpected, QString());
        QCOMPARE(Read(dial.output), QByteArray("*31#0301234\n"));
        QFile::remove(dial.output);
        noBox.finish();

        telefon->setText(QStringLiteral(" -0301234"));
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        auto refusal = WhenModalShown([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            text = box->text();
            icon = box->icon();
            box->accept();
        });
        DoubleClick(telefon);
        QTRY_VERIFY(refusal.ran());
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(text, QStringLiteral("Fehler beim Wählen der Nummer: Die Telefon-Nummer darf nicht mit einem "
                                      "Bindestrich (-) beginnen!"));
        QCOMPARE(icon, QMessageBox::Critical);
        QTest::qWait(200);
        QVERIFY(!QFile::exists(dial.output));
    }

    // Ctrl+U, "Weiter", then Alt+A, O in the overview: every column holds
    // its texts without cutting them short, the position column too.
    void overviewFitsItsTexts()
    {
        p.box(AdrSeg::Nachname)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), p.box(AdrSeg::Nachname));
        QStringList cutShort;
        bool fitted = false;
        auto selection = WhenModalShown([&](QWidget* pane) {
            QCOMPARE(pane->objectName(), QStringLiteral("frmAdrAuswahl"));
            auto overview = WhenModalShown(
                [&](QWidget* modal) {
                    // Closed however the steps end, so a failure cannot leave it waiting.
                    const std::unique_ptr<QWidget, void (*)(QWidget*)> closing(modal, [](QWidget* w) { w->close(); });
                    QCOMPARE(modal->objectName(), QStringLiteral("frmAdrListe"));
                    modal->activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(modal));
                    auto* grid = modal->findChild<QTableView*>(QStringLiteral("GridUebersicht"));
                    const int before = grid->columnWidth(0);
                    // The menu is open before its item's key is pressed; on a
                    // busy machine the first key may come before the window
                    // has the X focus, so the key is pressed again then.
                    for (int tries = 0; tries < 3 && !QApplication::activePopupWidget(); ++tries) {
                        keys.press({XK_Alt_L, XK_a});
                        (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000);
                    }
                    QVERIFY(QApplication::activePopupWidget());
                    keys.press({XK_o});
                    QTRY_VERIFY(grid->columnWidth(0) != before);
                    fitted = true;
                    const QAbstractItemModel* model = grid->model();
                    for (int c = 0; c < model->columnCount(); ++c)
                        if (grid->columnWidth(c) < static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c))
                            cutShort << model->headerData(c, Qt::Horizontal).toString();
                    QHeaderView* rows = grid->verticalHeader();
                    if (rows->width() < rows->sizeHint().width())
                        cutShort << QStringLiteral("positions");
                },
                pane);
            QTest::mouseClick(pane->findChild<QPushButton*>(QStringLiteral("BefExportStart_0")), Qt::LeftButton);
        });
        keys.press({XK_Control_L, XK_u});
        QTRY_VERIFY(selection.ran());
        QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(fitted);
        QCOMPARE(cutShort, QStringList());
    }
};

QTEST_MAIN(TestX11Telefon)
#include "tst_x11telefon.moc"
