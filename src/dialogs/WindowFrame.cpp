#include "WindowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

namespace {

// _MOTIF_WM_HINTS: five CARD32 fields.
//   offset 0  flags        1 = functions valid, 2 = decorations valid
//   offset 4  functions    1 all, 2 resize, 4 move, 8 minimise, 16 maximise, 32 close
//   offset 8  decorations  1 all, 2 border, 4 resize handles, 8 title, 16 menu,
//                          32 minimise, 64 maximise
//   offset 12 input mode   (0)
//   offset 16 status       (0)
constexpr unsigned kHintFunctions = 1, kHintDecorations = 2;
constexpr unsigned kFuncResize = 2, kFuncMove = 4, kFuncMinimise = 8, kFuncMaximise = 16, kFuncClose = 32;
constexpr unsigned kDecorBorder = 2, kDecorResize = 4, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimise = 32,
                   kDecorMaximise = 64;

void WriteMotifHints(QWidget* window, const MotifHints& hints)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    static const char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(kName) - 1, kName), nullptr);
    if (!atom)
        return;
    const std::array<uint32_t, 5> data = {hints.flags, hints.functions, hints.decorations, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom->atom, atom->atom, 32,
                        uint32_t(data.size()), data.data());
    std::free(atom);
    xcb_flush(c);
}

// Writes the hints when the window is shown: before it is mapped, after the
// toolkit has written its own.
class FrameKeeper final : public QObject {
public:
    FrameKeeper(QWidget* window, const MotifHints& hints) : QObject(window), window_(window), hints_(hints)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show && window_->isWindow())
            WriteMotifHints(window_, hints_);
        return false;
    }

private:
    QWidget* window_;
    MotifHints hints_;
};

} // namespace

MotifHints MotifHintsFor(FrameButtons buttons, bool sizeable)
{
    MotifHints h;
    h.flags = kHintFunctions | kHintDecorations;
    h.functions = kFuncMove;
    h.decorations = kDecorBorder | kDecorTitle;
    if (sizeable) {
        h.functions |= kFuncResize;
        h.decorations |= kDecorResize;
    }
    if (buttons & FrameButton::Close) {
        h.functions |= kFuncClose;
        h.decorations |= kDecorMenu;
    }
    if (buttons & FrameButton::Minimise) {
        h.functions |= kFuncMinimise;
        h.decorations |= kDecorMinimise;
    }
    if (buttons & FrameButton::Maximise) {
        h.functions |= kFuncMaximise;
        h.decorations |= kDecorMaximise;
    }
    return h;
}

void SetWindowFrame(QWidget* window, FrameButtons buttons, bool sizeable)
{
    Qt::WindowFlags flags = window->windowType() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (buttons & FrameButton::Close)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (buttons & FrameButton::Minimise)
        flags |= Qt::WindowMinimizeButtonHint;
    if (buttons & FrameButton::Maximise)
        flags |= Qt::WindowMaximizeButtonHint;
    if (!sizeable)
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    window->setWindowFlags(flags);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        new FrameKeeper(window, MotifHintsFor(buttons, sizeable));
}
