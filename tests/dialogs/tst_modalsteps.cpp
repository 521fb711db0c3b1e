// The test helper that answers modal windows: its steps belong to the scope
// that keeps them, and a window that never showed fails the test.

#include "ModalSteps.h"

#include <QDialog>
#include <QTest>

namespace {

// Shows a modal dialog for a moment and closes it again.
void ShowModalBriefly(QWidget* parent)
{
    QDialog dialog(parent);
    QTimer::singleShot(300, &dialog, &QDialog::reject);
    dialog.exec();
}

} // namespace

class TestModalSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The steps run on the window that shows while the guard is kept.
    void stepsRunOnTheWindowThatShows()
    {
        QWidget window;
        QWidget* seen = nullptr;
        auto steps = WhenModalShown([&](QWidget* modal) {
            seen = modal;
            qobject_cast<QDialog*>(modal)->accept();
        });
        ShowModalBriefly(&window);
        QVERIFY(seen);
        QVERIFY(steps.ran());
        QVERIFY(steps.finish());
    }

    // Once its scope is left, a guard's steps never run: a window that shows
    // later does not reach variables that are gone.
    void stepsEndWithTheirScope()
    {
        QWidget window;
        bool ran = false;
        {
            auto steps = WhenModalShown([&ran](QWidget*) { ran = true; }, nullptr, ModalSteps::Optional);
        }
        ShowModalBriefly(&window);
        QVERIFY(!ran);
    }

    // A required window that never showed fails the test; an optional one
    // does not.
    void missingWindowFails()
    {
        {
            auto optional = WhenModalShown([](QWidget*) {}, nullptr, ModalSteps::Optional);
            QTest::qWait(50);
            QVERIFY(!optional.finish());
        }
        QVERIFY(!QTest::currentTestFailed());
        auto required = WhenModalShown([](QWidget*) {});
        QTest::qWait(50);
        QEXPECT_FAIL("", "the window never showed", Continue);
        QVERIFY(!required.finish());
    }
};

QTEST_MAIN(TestModalSteps)
#include "tst_modalsteps.moc"
