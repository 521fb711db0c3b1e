#!/bin/sh
# Runs a command with the accessibility bus of a screen reader's desktop:
# inside a private session bus (dbus-run-session), starts at-spi-bus-launcher
# and waits until it answers, so Qt's AT-SPI bridge switches accessibility on
# and the registry hands its objects and events to AT-SPI clients.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
tries=0
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -ge 100 ] && break
  sleep 0.1
done
"$@"
rc=$?
kill "$launcher" 2>/dev/null
exit $rc
