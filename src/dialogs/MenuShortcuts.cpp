#include "MenuShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

MenuShortcutGuard::MenuShortcutGuard(QWidget* window) : QObject(window), window_(window)
{
    // The application's filter sees a key before the focused control does,
    // whichever control of the window has the focus.
    qApp->installEventFilter(this);
}

void MenuShortcutGuard::Install(QWidget* window)
{
    new MenuShortcutGuard(window);
}

QAction* MenuShortcutGuard::actionOf(const QKeyEvent& key) const
{
    if (key.key() == Qt::Key_unknown || key.key() == 0)
        return nullptr;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key.key())));
    QList<QAction*> actions = window_->findChildren<QAction*>();
    actions += window_->actions();
    for (QAction* action : std::as_const(actions))
        if (action->shortcutContext() != Qt::WidgetShortcut && action->shortcuts().contains(pressed))
            return action;
    return nullptr;
}

bool MenuShortcutGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_)
        return false;
    QAction* action = actionOf(*static_cast<QKeyEvent*>(event));
    if (!action)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Not claimed by the control: the window's shortcut runs the action.
        event->ignore();
        return true;
    }
    // A key press arrives only when no shortcut took the key (the action is
    // disabled or hidden, or the key was sent straight to the control): the
    // action runs if it can, and the control never sees the key.
    event->accept();
    if (action->isEnabled() && action->isVisible())
        action->trigger();
    return true;
}
