#pragma once
// The program started on database files in a temp folder, as the window
// tests drive it: answered by the scripted prompter (Program), or by the real
// message boxes and dialogs (RealProgram, for the tests on a real X server).

#include "QtPrompter.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "UserInput.h"
#include "frmAdrBuch.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

template <typename AnswersBy> struct ProgramWith {
    QTemporaryDir dir;
    AnswersBy prompter;
    std::unique_ptr<frmAdrBuch> window;

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString wdb() const { return path(QStringLiteral("KUNDEN.WDB")); }
    QString wid() const { return path(QStringLiteral("KUNDEN.WID")); }

    // Starts the program with the given command line (the program folder is the temp folder).
    bool start(const QString& commandLine)
    {
        StartConfig config;
        config.programFolder = dir.path() + QLatin1Char('/');
        config.commandLine = commandLine;
        config.tooltipMs = 30;
        window = std::make_unique<frmAdrBuch>(prompter, config);
        const bool started = window->Start();
        if (started && !QTest::qWaitForWindowExposed(window.get()))
            return false;
        return started;
    }
    bool startOn(const QByteArray& data, const QByteArray& index = QByteArray())
    {
        if (!TestFiles::Write(wdb(), data))
            return false;
        if (!index.isNull() && !TestFiles::Write(wid(), index))
            return false;
        return start(wdb());
    }

    template <typename T> T* find(const QString& name) const { return window->findChild<T*>(name); }
    // The menu item of that name (a warning when there is none).
    QAction* action(const char* name) const { return Action(window.get(), name); }
    // A click on toolbar button i (BefMenueSymbol_i).
    void clickToolbar(int i) const
    {
        QTest::mouseClick(find<QWidget>(QStringLiteral("BefMenueSymbol_%1").arg(i)), Qt::LeftButton);
    }
    QLineEdit* box(AdrSeg seg) const { return find<QLineEdit>(QStringLiteral("T_AdrSeg_%1").arg(int(seg))); }
    QString label(int i) const { return find<QLabel>(QStringLiteral("BezDateiInfo_%1").arg(i))->text(); }
    QString status() const { return find<QLabel>(QStringLiteral("Pan3DStatus"))->text(); }
    QScrollBar* scroll() const { return find<QScrollBar>(QStringLiteral("BildLaufLeiste")); }
    void key(AdrSeg seg, Qt::Key k) const { QTest::keyClick(box(seg), k); }
    QWidget* focused() const { return QApplication::focusWidget(); }
};
using Program = ProgramWith<ScriptedPrompter>;
using RealProgram = ProgramWith<QtPrompter>;

inline void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Moves the mouse over a widget (no button held), as the window system reports it.
inline void Hover(QWidget* w, QPoint at)
{
    QCursor::setPos(w->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}
