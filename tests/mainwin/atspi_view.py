#!/usr/bin/env python3
"""The built program as a screen reader sees it over AT-SPI.

Runs inside a session bus with the accessibility bus (with-atspi.sh) on an X
server. Starts the program on an empty database in a folder of its own,
finds its toolbar buttons in the AT-SPI tree as push buttons with the press
action, presses "Leere Vorlage" (the count label then reads 2) and
"Informationen" (the help window appears as a frame with the named text).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import dbus

ACC = "org.a11y.atspi.Accessible"
PROPS = "org.freedesktop.DBus.Properties"


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def main(program, help_file):
    work = tempfile.mkdtemp()
    try:
        shutil.copy(program, work)
        # The window module beside the program, as the build has it.
        shutil.copy(os.path.join(os.path.dirname(program), "vennacor-windows.so"), work)
        shutil.copy(help_file, work)
        data = os.path.join(work, "KUNDEN.WDB")
        open(data, "wb").close()
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        proc = subprocess.Popen([os.path.join(work, os.path.basename(program)), data], env=env)
        try:
            run(proc)
        finally:
            proc.kill()
            proc.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(proc):
    address = dbus.SessionBus().get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    a11y = dbus.bus.BusConnection(address)

    def node(ref):
        return a11y.get_object(ref[0], ref[1], introspect=False)

    def prop(obj, name):
        return str(obj.Get(ACC, name, dbus_interface=PROPS))

    def children(obj):
        return obj.GetChildren(dbus_interface=ACC)

    def walk(obj, depth=0):
        yield obj
        if depth < 12:
            for ref in children(obj):
                yield from walk(node(ref), depth + 1)

    def find(app, role, name):
        for obj in walk(app):
            if obj.GetRoleName(dbus_interface=ACC) == role and prop(obj, "Name") == name:
                return obj
        return None

    app = None
    for _ in range(100):
        root = a11y.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", introspect=False)
        for ref in children(root):
            candidate = node(ref)
            try:
                if find(candidate, "push button", "Leere Vorlage") is not None:
                    app = candidate
            except dbus.DBusException:
                pass
        if app is not None or proc.poll() is not None:
            break
        time.sleep(0.2)
    if app is None:
        fail("no toolbar button \"Leere Vorlage\" in the AT-SPI tree")

    buttons = [obj for obj in walk(app) if prop(obj, "Name") in ("Leere Vorlage", "Informationen", "Beenden")
               and obj.GetRoleName(dbus_interface=ACC) == "push button"]
    for button in buttons:
        actions = [str(button.GetName(i, dbus_interface="org.a11y.atspi.Action"))
                   for i in range(int(button.Get("org.a11y.atspi.Action", "NActions", dbus_interface=PROPS)))]
        if "Press" not in actions:
            fail("button %s has the actions %s" % (prop(button, "Name"), actions))
    if len(buttons) != 3:
        fail("found %d of the 3 toolbar buttons" % len(buttons))

    insert = find(app, "push button", "Leere Vorlage")
    insert.DoAction(0, dbus_interface="org.a11y.atspi.Action")
    for _ in range(50):
        if find(app, "label", "2") is not None:
            break
        time.sleep(0.1)
    else:
        fail("after pressing \"Leere Vorlage\" no label reads 2")

    find(app, "push button", "Informationen").DoAction(0, dbus_interface="org.a11y.atspi.Action")
    for _ in range(50):
        frame = find(app, "frame", "Vennacor - Dokumentation")
        if frame is not None:
            break
        time.sleep(0.1)
    else:
        fail("no frame \"Vennacor - Dokumentation\" after pressing \"Informationen\"")
    if find(frame, "label", "Dokumentation") is None:
        fail("the help text is not named \"Dokumentation\"")
    if find(frame, "push button", "Schließen") is None:
        fail("no button \"Schließen\" in the help window")
    print("PASS")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
