#pragma once
// Real key presses through the X server (the XTEST extension): they reach a
// program as a user's keys do, through the server's keymap and the toolkit's
// X11 input path. Also finds a program's windows and gives one the focus.

#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>

#include <unistd.h>
#include <vector>

class XKeyboard {
public:
    XKeyboard()
    {
        // The server may still be starting when the test does: a few tries.
        for (int attempt = 0; !dpy_ && attempt < 50; ++attempt) {
            dpy_ = XOpenDisplay(nullptr);
            if (!dpy_)
                usleep(100 * 1000);
        }
        // A window may go away between listing and asking about it; Xlib's
        // default handler would end the test for that.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XKeyboard()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool usable() const
    {
        int event, error, major, minor;
        return dpy_ && XTestQueryExtension(dpy_, &event, &error, &major, &minor);
    }

    // Presses the keys in order and releases them in reverse: {XK_Control_L, XK_u}.
    void press(std::initializer_list<KeySym> keys)
    {
        std::vector<KeyCode> codes;
        for (KeySym k : keys)
            codes.push_back(XKeysymToKeycode(dpy_, k));
        for (KeyCode c : codes)
            XTestFakeKeyEvent(dpy_, c, True, CurrentTime);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            XTestFakeKeyEvent(dpy_, *it, False, CurrentTime);
        XFlush(dpy_);
    }

    // The viewable top-level windows of the process `pid` (by _NET_WM_PID).
    std::vector<Window> windowsOf(qint64 pid)
    {
        std::vector<Window> found;
        const Atom pidAtom = XInternAtom(dpy_, "_NET_WM_PID", False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(dpy_, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                                   &data) == Success &&
                data) {
                if (items == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long*>(data)) == pid)
                    found.push_back(children[i]);
                XFree(data);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    void focus(Window w)
    {
        XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
        XFlush(dpy_);
    }

private:
    Display* dpy_ = nullptr;
};
