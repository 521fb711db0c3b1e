// The program's message boxes on a real X server: every button of every kind
// of box gives its own answer, clicked or pressed (Enter takes the default
// button, Esc the box's cancelling one).

#include "ModalSteps.h"
#include "QtPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

// Xlib last: its macros (None, Bool …) would clash with the headers above.
#include "XKeyboard.h"

Q_DECLARE_METATYPE(MsgButtons)
Q_DECLARE_METATYPE(MsgAnswer)

class TestQtPrompter : public QObject {
    Q_OBJECT

    XKeyboard keys;
    // The window that asks; the box belongs to it.
    QWidget owner;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(keys.usable());
        owner.resize(300, 200);
        owner.show();
    }
    // Without a window manager nothing gives the focus back when a box closes.
    void init()
    {
        owner.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
    }

    void everyButton_data()
    {
        QTest::addColumn<MsgButtons>("kind");
        QTest::addColumn<int>("press"); // a standard button to click, or 0 with a key
        QTest::addColumn<int>("key"); // XK_Return or XK_Escape
        QTest::addColumn<MsgAnswer>("answer");
        const int click = 0;
        QTest::newRow("OK: OK") << MsgButtons::Ok << int(QMessageBox::Ok) << click << MsgAnswer::Ok;
        QTest::newRow("OK: Enter") << MsgButtons::Ok << 0 << int(XK_Return) << MsgAnswer::Ok;
        QTest::newRow("OK: Esc") << MsgButtons::Ok << 0 << int(XK_Escape) << MsgAnswer::Ok;
        QTest::newRow("Yes/No: Ja") << MsgButtons::YesNo << int(QMessageBox::Yes) << click << MsgAnswer::Yes;
        QTest::newRow("Yes/No: Nein") << MsgButtons::YesNo << int(QMessageBox::No) << click << MsgAnswer::No;
        QTest::newRow("Yes/No: Enter") << MsgButtons::YesNo << 0 << int(XK_Return) << MsgAnswer::Yes;
        QTest::newRow("Yes/No: Esc") << MsgButtons::YesNo << 0 << int(XK_Escape) << MsgAnswer::No;
        QTest::newRow("OK/Cancel: OK") << MsgButtons::OkCancel << int(QMessageBox::Ok) << click << MsgAnswer::Ok;
        QTest::newRow("OK/Cancel: Abbrechen")
            << MsgButtons::OkCancel << int(QMessageBox::Cancel) << click << MsgAnswer::Cancel;
        QTest::newRow("OK/Cancel: Enter") << MsgButtons::OkCancel << 0 << int(XK_Return) << MsgAnswer::Ok;
        QTest::newRow("OK/Cancel: Esc") << MsgButtons::OkCancel << 0 << int(XK_Escape) << MsgAnswer::Cancel;
    }
    void everyButton()
    {
        QFETCH(MsgButtons, kind);
        QFETCH(int, press);
        QFETCH(int, key);
        QFETCH(MsgAnswer, answer);
        const QMessageBox::StandardButtons offered = kind == MsgButtons::Ok ? QMessageBox::Ok
                                                     : kind == MsgButtons::YesNo
                                                         ? QMessageBox::Yes | QMessageBox::No
                                                         : QMessageBox::Ok | QMessageBox::Cancel;
        auto box = WhenModalShown([&](QWidget* modal) {
            auto* shown = qobject_cast<QMessageBox*>(modal);
            QVERIFY(shown);
            // Closed however the steps end.
            const auto closing = qScopeGuard([shown] {
                if (shown->isVisible())
                    shown->done(QMessageBox::NoButton);
            });
            QCOMPARE(shown->standardButtons(), offered);
            QCOMPARE(shown->text(), QStringLiteral("Zeile eins\nZeile zwei"));
            QCOMPARE(shown->windowTitle(), QStringLiteral("Meldung"));
            QCOMPARE(shown->icon(), QMessageBox::Warning);
            QCOMPARE(shown->parentWidget(), &owner);
            QVERIFY(QTest::qWaitForWindowActive(shown));
            if (press) {
                QAbstractButton* b = shown->button(QMessageBox::StandardButton(press));
                QVERIFY(b);
                QTest::mouseClick(b, Qt::LeftButton);
            } else {
                // The server's input focus may still be where the box before
                // this one stood (no window manager hands it on): the key
                // goes to the box, as a user's does once it is in front.
                keys.focus(Window(shown->winId()));
                keys.press({KeySym(key)});
            }
            QTRY_VERIFY(!shown->isVisible());
        });
        QtPrompter prompter;
        const MsgAnswer given = prompter.message(QStringLiteral("Zeile eins\r\nZeile zwei"), MsgIcon::Exclamation, kind,
                                                 QStringLiteral("Meldung"));
        QCOMPARE(given, answer);
    }
};

QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
