#pragma once
// What a user does to a window's controls, as the window tests do it: the
// controls and menu items found by their names, mouse clicks on buttons and
// a box's text typed over.

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

// The control of that name in a window; warns when there is none.
template <typename T> T* In(const QWidget* window, const QString& name)
{
    T* child = window->findChild<T*>(name);
    if (!child)
        qWarning("no control %s", qPrintable(name));
    return child;
}

// The menu item of that name in a window; warns when there is none.
inline QAction* Action(const QWidget* window, const char* name)
{
    return In<QAction>(window, QLatin1String(name));
}

// Clicks a button with the mouse: a push button in its middle, a check box
// or radio button on its caption's start (it may be wider than its
// indicator and text).
inline void Click(QAbstractButton* button)
{
    const QPoint at = qobject_cast<QPushButton*>(button) ? button->rect().center() : QPoint(8, button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

// Replaces the text of a line edit by typing, as the user does: everything
// selected with Ctrl+A, deleted, the new text typed.
inline void Retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Clicks the push button of that name in a window; fails the test when
// there is none.
inline void Click(const QWidget* window, const char* name)
{
    auto* button = In<QPushButton>(window, QLatin1String(name));
    QVERIFY2(button, name);
    Click(button);
}
