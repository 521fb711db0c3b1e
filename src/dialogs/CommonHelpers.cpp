#include "CommonHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QWidget>

void ShowHelp()
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}

QString SetClipboardText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return QStringLiteral("Die Zwischenablage ist nicht verfügbar.");
    clipboard->clear();
    clipboard->setText(text);
    if (clipboard->text() != text)
        return QStringLiteral("Die Zwischenablage hat den Text nicht übernommen.");
    return QString();
}
