#pragma once
// The file helpers' window half: fitting a text to a label, placing a
// window on its screen and telling a screen reader what changed where the
// user is. The measuring rule itself is FitText (FileHelpers.h).

#include <QString>

class QWidget;
class QLabel;

// FitText measured in the label's font against the label's width.
QString FitTextToLabel(const QLabel* label, const QString& text);

// Moves a top-level window to the middle of its screen's available area.
void CenterWindow(QWidget* window);

// Sets the accessible description of a control and tells a screen reader of
// the change; for the control that has the focus also with a focus event, so
// a reader that follows only the focus hears it too. Nothing happens while
// the description is already the text.
void AnnounceDescription(QWidget* control, const QString& description);

// The window a dialog about to show belongs to, the one that asks: the
// innermost modal window, else the active window; never the dialog itself.
// Null when there is none.
QWidget* AskingWindow(const QWidget* dialog = nullptr);
