#pragma once
// The title bar buttons and the border of a top-level window.
//
// The window flags alone cannot say "a title bar and no buttons" to an X11
// window manager: without a single button the hints allow every function, and
// the manager draws a close box. On X11 the window's Motif hints are therefore
// written here as well, each time the window is shown, so the manager offers
// exactly the functions chosen.

#include <QFlags>

class QWidget;

enum class FrameButton : unsigned {
    None = 0,
    Close = 1, // close box and window menu
    Minimise = 2,
    Maximise = 4,
};
Q_DECLARE_FLAGS(FrameButtons, FrameButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(FrameButtons)

// Gives `window` a title bar with exactly `buttons`; `sizeable` lets the user
// resize it by its border. Call once, before the window is first shown.
void SetWindowFrame(QWidget* window, FrameButtons buttons, bool sizeable);

// The Motif hints that SetWindowFrame writes on X11: flags, functions,
// decorations (the first three of the five 32-bit fields of _MOTIF_WM_HINTS).
struct MotifHints {
    unsigned flags = 0;
    unsigned functions = 0;
    unsigned decorations = 0;
};
MotifHints MotifHintsFor(FrameButtons buttons, bool sizeable);
