#include "WindowHelpers.h"

#include "FileHelpers.h"
#include "TextFitting.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

QString FitTextToLabel(const QLabel* label, const QString& text)
{
    if (!label)
        return text;
    const QFontMetrics metrics = label->fontMetrics();
    return FitText(text, label->width(), [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
}

void CenterWindow(QWidget* window)
{
    if (!window)
        return;
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void AnnounceDescription(QWidget* control, const QString& description)
{
    if (control->accessibleDescription() == description)
        return;
    control->setAccessibleDescription(description);
    QAccessibleEvent changed(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    if (control->hasFocus()) {
        QAccessibleEvent focus(control, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

QWidget* AskingWindow(const QWidget* dialog)
{
    // The innermost modal window first: while one waits, the code that asks
    // runs in its loop, and the window manager may not have made it the
    // active window yet.
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (w && w != dialog)
            return w->window();
    return nullptr;
}
