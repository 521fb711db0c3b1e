#pragma once
// Driving modal windows from a test: the steps run on the next modal window
// that appears (found with QApplication::activeModalWidget), from a timer,
// while the code under test waits in that window's event loop.

#include <QApplication>
#include <QPointer>
#include <QProcess>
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
// five seconds (found by polling every 10 ms). The steps belong to the scope
// that keeps the returned guard: leaving it stops the polling, so steps that
// refer to that scope's variables never run after it is gone. A required
// window that never showed fails the test then; an optional one is for a
// window that must not show (the steps record it, the test checks).
class ModalSteps {
public:
    enum Need { Required, Optional };

    ModalSteps() = default;
    ModalSteps(std::function<void(QWidget*)> steps, QWidget* besidesWindow, Need need,
               CallPlace where = CallPlace::current())
        : state_(std::make_shared<State>()), need_(need), where_(where)
    {
        // A window at the address of one that is gone is another window.
        QPointer<QWidget> besides(besidesWindow);
        state_->poll.setInterval(10);
        std::weak_ptr<State> weak = state_;
        QObject::connect(&state_->poll, &QTimer::timeout, [weak, steps = std::move(steps), besides] {
            const std::shared_ptr<State> state = weak.lock();
            if (!state)
                return;
            QWidget* modal = QApplication::activeModalWidget();
            if (besides && modal == besides)
                modal = nullptr;
            if (!modal && ++state->waited < 500)
                return;
            state->poll.stop();
            if (!modal)
                return;
            state->ran = true;
            steps(modal);
        });
        state_->poll.start();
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

private:
    struct State {
        QTimer poll;
        int waited = 0;
        bool ran = false;
    };
    std::shared_ptr<State> state_;
    Need need_ = Required;
    CallPlace where_;
};

[[nodiscard]] inline ModalSteps WhenModalShown(std::function<void(QWidget*)> steps, QWidget* besides = nullptr,
                                               ModalSteps::Need need = ModalSteps::Required,
                                               CallPlace where = CallPlace::current())
{
    return ModalSteps(std::move(steps), besides, need, where);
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

// The text of a PDF file as pdftotext gives it (pages separated by form
// feeds), empty when it cannot be read.
inline QString PdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}
