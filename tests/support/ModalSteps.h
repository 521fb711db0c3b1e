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

// Runs steps on the first modal window other than `besides` that shows
// within five seconds (steps are not run when none shows).
inline void WhenModalShown(std::function<void(QWidget*)> steps, QWidget* besidesWindow = nullptr)
{
    // A window at the address of one that is gone is another window.
    QPointer<QWidget> besides(besidesWindow);
    auto* poll = new QTimer;
    auto* waited = new int(0);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, steps, besides] {
        QWidget* modal = QApplication::activeModalWidget();
        if (besides && modal == besides)
            modal = nullptr;
        if (!modal && ++*waited < 500)
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (modal)
            steps(modal);
    });
    poll->start();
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
