#pragma once
// The file helpers' window half: fitting a text to a label and placing a
// window on its screen. The measuring rule itself is FitText (FileHelpers.h).

#include <QString>

class QWidget;
class QLabel;

// FitText measured in the label's font against the label's width.
QString FitTextToLabel(const QLabel* label, const QString& text);

// Moves a top-level window to the middle of its screen's available area.
void CenterWindow(QWidget* window);

// The window a dialog about to show belongs to, the one that asks: the
// active window, else (while the program is not the active one) the
// innermost modal window; never the dialog itself. Null when there is none.
QWidget* AskingWindow(const QWidget* dialog = nullptr);
