// The import pane's keys as the X server delivers them: Shift alone and with
// the moving keys in the source list, Enter in the list, Shift+Tab to a
// target panel and Space on it.

#include "ImportTargets.h"
#include "MainWindowFixture.h"
#include "ModalSteps.h"
#include "frmAdrAuswahl.h"

#include <QListWidget>

#include <memory>

// Last: Xlib's macros (None, …) would clash with the program's names.
#include "XKeyboard.h"

using namespace TestFiles;

class TestImportKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void realKeys();
};

void TestImportKeys::realKeys()
{
    XKeyboard keys;
    QVERIFY(keys.usable());
    Program p;
    QVERIFY(p.startOn(Records({Person(QStringLiteral("Meier"))})));
    const QString source = p.path(QStringLiteral("LISTE.DAT"));
    QVERIFY(Write(source, "Nr;Titel;Nachname\r\n1;Frau;Kern\r\n"));
    p.prompter.chosenFiles << source;

    bool done = false;
    auto importPane = WhenModalShown([&](QWidget* modal) {
        auto* pane = qobject_cast<frmAdrAuswahl*>(modal);
        QVERIFY(pane);
        // Closed however the steps end.
        const std::unique_ptr<QObject, void (*)(QObject*)> closing(
            pane, [](QObject* dialog) { static_cast<frmAdrAuswahl*>(dialog)->reject(); });
        auto* list = pane->findChild<QListWidget*>(QStringLiteral("KopffeldListe"));
        auto panel = [pane](int i) {
            return pane->findChild<ImportTargetPanel*>(QStringLiteral("PanDBKFelder_%1").arg(i));
        };
        QVERIFY(QTest::qWaitForWindowActive(pane));
        QTRY_COMPARE(QApplication::focusWidget(), list);

        // Shift alone marks the first panel; with it the moving keys move.
        keys.press({XK_Shift_L});
        QTRY_COMPARE(pane->markedPanel(), 1);
        keys.press({XK_Shift_L, XK_Down});
        QTRY_COMPARE(pane->markedPanel(), 2);
        keys.press({XK_Shift_L, XK_End});
        QTRY_COMPARE(pane->markedPanel(), 15);
        keys.press({XK_Shift_L, XK_Next});
        keys.press({XK_Shift_L, XK_Home});
        QTRY_COMPARE(pane->markedPanel(), 1);
        QVERIFY(list->selectedItems().isEmpty());

        // The list starts on "* Eintrag löschen", unselected; two Downs
        // select "Titel", and Enter assigns it.
        keys.press({XK_Down});
        keys.press({XK_Down});
        QTRY_COMPARE(list->currentRow(), 2);
        keys.press({XK_Return});
        QTRY_COMPARE(panel(1)->entry(), 2);
        QVERIFY(pane->isVisible());

        // Shift+Tab goes to the last panel and marks it; Space assigns.
        keys.press({XK_Down});
        QTRY_COMPARE(list->currentRow(), 3);
        keys.press({XK_Shift_L, XK_Tab});
        QTRY_COMPARE(QApplication::focusWidget(), panel(15));
        QCOMPARE(pane->markedPanel(), 15);
        keys.press({XK_space});
        QTRY_COMPARE(panel(15)->entry(), 3);
        QCOMPARE(panel(15)->accessibleDescription(), QStringLiteral("Nachname"));
        done = true;
    });
    p.window->findChild<QAction*>(QStringLiteral("M_ImportWord"))->trigger();
    QVERIFY(done);
}

QTEST_MAIN(TestImportKeys)
#include "tst_importkeys.moc"
