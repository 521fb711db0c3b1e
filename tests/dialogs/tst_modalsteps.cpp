// The test helper that answers modal windows: its steps belong to the scope
// that keeps them, and a window that never showed fails the test.

#include "ModalSteps.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

namespace {

// Shows a modal dialog for a moment and closes it again.
void ShowModalBriefly(QWidget* parent)
{
    QDialog dialog(parent);
    QTimer::singleShot(300, &dialog, &QDialog::reject);
    dialog.exec();
}

// A modal dialog that stays up until something closes it, or 3 s pass.
int ShowModalUntilClosed(QDialog& dialog)
{
    QTimer::singleShot(3000, &dialog, &QDialog::reject);
    return dialog.exec();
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

    // Steps for a window of one class pass by the modal window of another
    // class that is up first, and take the one of theirs opened from it.
    void stepsForAClassPassOthersBy()
    {
        QDialog outer;
        QString seen;
        auto inner = WhenShown<QMessageBox>([&](QMessageBox* box) {
            seen = box->text();
            box->accept();
        });
        auto first = WhenModalShown([&](QWidget*) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("T"), QStringLiteral("innen"), QMessageBox::Ok,
                            &outer);
            box.exec();
            outer.accept();
        });
        QCOMPARE(ShowModalUntilClosed(outer), int(QDialog::Accepted));
        QCOMPARE(seen, QStringLiteral("innen"));
        QVERIFY(inner.finish());
    }

    // What the steps leave open is closed for them, and said; with
    // ActivateFirst they find the window active.
    void caresAroundTheSteps()
    {
        QDialog dialog;
        bool active = false;
        auto steps = WhenModalShown([&](QWidget* modal) { active = modal->isActiveWindow(); }, nullptr,
                                    ModalSteps::Required, ModalSteps::ActivateFirst | ModalSteps::CloseLeftOpen);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ShowModalUntilClosed(dialog), int(QDialog::Rejected));
        QVERIFY(clock.elapsed() < 2500); // closed by the steps' guard, not by the time limit
        QVERIFY(active);
        QVERIFY(steps.leftOpen());
    }

    // RunModal drives the window its call opens, not the one that is up
    // already, and tells whether the steps closed it.
    void runModalTakesTheWindowItOpens()
    {
        QDialog outer;
        bool closedByTheSteps = false;
        bool leftOpenTold = false;
        QWidget* driven = nullptr;
        QDialog inner(&outer);
        auto steps = WhenModalShown([&](QWidget*) {
            closedByTheSteps = RunModal([&] { ShowModalUntilClosed(inner); },
                                        [&](QWidget* modal) {
                                            driven = modal;
                                            inner.accept();
                                        });
            leftOpenTold = !RunModal([&] { ShowModalUntilClosed(inner); }, [](QWidget*) {});
            outer.accept();
        });
        ShowModalUntilClosed(outer);
        QCOMPARE(driven, &inner);
        QVERIFY(closedByTheSteps);
        QVERIFY(leftOpenTold);
    }
};

QTEST_MAIN(TestModalSteps)
#include "tst_modalsteps.moc"
