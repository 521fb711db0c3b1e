#pragma once
// Driving modal windows from a test: the steps run on the next modal window
// that appears (found with QApplication::activeModalWidget), from a timer,
// while the code under test waits in that window's event loop.

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Where a test called: the file and line of the call that takes it as a
// default argument. std::source_location needs a builtin clang 14 lacks;
// these two builtins mean the same to both compilers.
struct CallPlace {
    const char* file = "";
    int line = 0;
    static constexpr CallPlace current(const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        return {file, line};
    }
};

// Steps for the next modal window other than `besides` that shows within
// five seconds (found by polling every 10 ms), or the next one `meant`
// accepts (a modal window it does not accept is passed by). The steps belong
// to the scope that keeps the returned guard: leaving it stops the polling,
// so steps that refer to that scope's variables never run after it is gone.
// A required window that never showed fails the test then; an optional one
// is for a window that must not show (the steps record it, the test checks).
// Around the steps, on request: the window made the active one first (access
// keys and keyboard focus reach the active window only; one that does not
// become active fails the test), and a window the steps leave open closed
// after them (rejected, or closed when it is no dialog), so that a failed
// step cannot leave the test waiting in it.
class ModalSteps {
public:
    enum Need { Required, Optional };
    enum Care { AsShown = 0, ActivateFirst = 1, CloseLeftOpen = 2 };
    using Cares = int;

    ModalSteps() = default;
    ModalSteps(std::function<void(QWidget*)> steps, std::function<bool(QWidget*)> meant, Need need,
               Cares cares = AsShown, CallPlace where = CallPlace::current())
        : state_(std::make_shared<State>()), need_(need), where_(where)
    {
        state_->poll.setInterval(10);
        std::weak_ptr<State> weak = state_;
        QObject::connect(&state_->poll, &QTimer::timeout,
                         [weak, steps = std::move(steps), meant = std::move(meant), cares, where] {
                             const std::shared_ptr<State> state = weak.lock();
                             if (!state)
                                 return;
                             QPointer<QWidget> modal = QApplication::activeModalWidget();
                             if (modal && meant && !meant(modal))
                                 modal = nullptr;
                             if (!modal && ++state->waited < 500)
                                 return;
                             state->poll.stop();
                             if (!modal)
                                 return;
                             state->ran = true;
                             if (cares & ActivateFirst) {
                                 modal->activateWindow();
                                 if (!QTest::qWaitForWindowActive(modal))
                                     QTest::qFail("the modal window did not become active", where.file, where.line);
                             }
                             steps(modal);
                             if ((cares & CloseLeftOpen) && modal && modal->isVisible()) {
                                 state->leftOpen = true;
                                 if (auto* dialog = qobject_cast<QDialog*>(modal.data()))
                                     dialog->reject();
                                 else
                                     modal->close();
                             }
                         });
        state_->poll.start();
    }
    ModalSteps(std::function<void(QWidget*)> steps, QWidget* besidesWindow, Need need, Cares cares = AsShown,
               CallPlace where = CallPlace::current())
        : ModalSteps(std::move(steps), Besides(besidesWindow), need, cares, where)
    {
    }
    ModalSteps(ModalSteps&& other) noexcept { *this = std::move(other); }
    ModalSteps& operator=(ModalSteps&& other) noexcept
    {
        if (this != &other) {
            finish();
            state_ = std::move(other.state_);
            need_ = other.need_;
            where_ = other.where_;
        }
        return *this;
    }
    ModalSteps(const ModalSteps&) = delete;
    ModalSteps& operator=(const ModalSteps&) = delete;
    ~ModalSteps() { finish(); }

    // True once the steps have started.
    bool ran() const { return state_ && state_->ran; }
    // True when the steps left the window open (and it was closed for them).
    bool leftOpen() const { return state_ && state_->leftOpen; }

    // Stops waiting; a required window that never showed fails the test
    // (unless it failed already). Gives whether the steps ran.
    bool finish()
    {
        if (!state_)
            return false;
        const bool ran = state_->ran;
        state_->poll.stop();
        state_.reset();
        if (!ran && need_ == Required && !QTest::currentTestFailed())
            QTest::qFail("the modal window these steps were for never showed", where_.file, where_.line);
        return ran;
    }

    // Any modal window but that one (any at all when there is none, or it is
    // gone: a window at the address of one that is gone is another window).
    static std::function<bool(QWidget*)> Besides(QWidget* window)
    {
        if (!window)
            return {};
        return [besides = QPointer<QWidget>(window)](QWidget* modal) { return !besides || modal != besides; };
    }

private:
    struct State {
        QTimer poll;
        int waited = 0;
        bool ran = false;
        bool leftOpen = false;
    };
    std::shared_ptr<State> state_;
    Need need_ = Required;
    CallPlace where_;
};

[[nodiscard]] inline ModalSteps WhenModalShown(std::function<void(QWidget*)> steps, QWidget* besides = nullptr,
                                               ModalSteps::Need need = ModalSteps::Required,
                                               ModalSteps::Cares cares = ModalSteps::AsShown,
                                               CallPlace where = CallPlace::current())
{
    return ModalSteps(std::move(steps), besides, need, cares, where);
}

// Steps for the next modal window of class T (modal windows of other
// classes, such as the one it is opened from, are passed by).
template <typename T>
[[nodiscard]] ModalSteps WhenShown(std::function<void(T*)> steps, ModalSteps::Need need = ModalSteps::Required,
                                   ModalSteps::Cares cares = ModalSteps::AsShown,
                                   CallPlace where = CallPlace::current())
{
    return ModalSteps([steps = std::move(steps)](QWidget* modal) { steps(static_cast<T*>(modal)); },
                      [](QWidget* modal) { return qobject_cast<T*>(modal) != nullptr; }, need, cares, where);
}

// The modal windows a user goes through one after another: each step waits
// for the next modal window it is meant for (`accepts`) and runs on it from
// a timer of its own, so a step may block in a window it opens while the
// next step takes that window. A step whose window never showed fails the
// test when the sequence ends (leaves its scope).
class ModalSequence {
public:
    struct Step {
        const char* what;
        std::function<bool(QWidget*)> accepts;
        std::function<void(QWidget*)> run;
    };
    explicit ModalSequence(QList<Step> steps, CallPlace where = CallPlace::current())
        : steps_(std::move(steps)), where_(where)
    {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (next_ >= steps_.size() || !modal || modal == last_ || !steps_[next_].accepts(modal))
                return;
            last_ = modal;
            const auto run = steps_[next_++].run;
            QTimer::singleShot(0, modal, [run, modal] { run(modal); });
        });
        poll_.start();
    }
    ~ModalSequence()
    {
        poll_.stop();
        if (next_ < steps_.size() && !QTest::currentTestFailed())
            QTest::qFail(
                qPrintable(QStringLiteral("the window for \"%1\" never showed").arg(QLatin1String(steps_[next_].what))),
                where_.file, where_.line);
    }
    ModalSequence(const ModalSequence&) = delete;
    ModalSequence& operator=(const ModalSequence&) = delete;

private:
    QList<Step> steps_;
    CallPlace where_;
    qsizetype next_ = 0;
    QPointer<QWidget> last_;
    QTimer poll_;
};

// True for a window of class T, as a step's `accepts`.
template <typename T> bool Is(QWidget* window)
{
    return qobject_cast<T*>(window) != nullptr;
}

// Opens a modal window with open() and, once it waits, runs steps on it
// (the next modal window other than the one that was up before). A window
// the steps leave open is closed with close (by default rejected, or closed
// when it is no dialog; another window than the one meant always so), so
// that a failure cannot leave the test waiting. Gives true when the window
// that came up was the one meant (any, when meant is empty) and the steps
// closed it. With ActivateFirst the window is made the active one first.
inline bool RunModal(const std::function<void()>& open, const std::function<void(QWidget*)>& steps,
                     const std::function<bool(QWidget*)>& meant = {}, const std::function<void(QWidget*)>& close = {},
                     ModalSteps::Cares cares = ModalSteps::AsShown)
{
    bool shown = false;
    bool leftOpen = false;
    QPointer<QWidget> window;
    ModalSteps drive(
        [&](QWidget* modal) {
            window = modal;
            shown = !meant || meant(modal);
            if (shown)
                steps(modal);
            else
                qWarning("modal window: %s", qPrintable(modal->objectName()));
            if (window && window->isVisible()) {
                leftOpen = true;
                if (close && shown)
                    close(window);
                else if (auto* dialog = qobject_cast<QDialog*>(window.data()))
                    dialog->reject();
                else
                    window->close();
            }
        },
        QApplication::activeModalWidget(), ModalSteps::Optional, cares & ModalSteps::ActivateFirst);
    open();
    drive.finish();
    return shown && !leftOpen && !(window && window->isVisible());
}

// Presses the button of that name in the modal window that comes up next,
// which must be the window of that name.
inline void PressInModal(const char* window, const char* button)
{
    QTimer::singleShot(0, [window, button] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        QCOMPARE(modal->objectName(), QString::fromLatin1(window));
        auto* b = modal->findChild<QPushButton*>(QString::fromLatin1(button));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    });
}
