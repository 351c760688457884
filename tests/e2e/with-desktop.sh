#!/usr/bin/env bash
# Runs one end-to-end test program on a desktop of its own: a private session bus, a virtual
# display and a window manager.
set -euo pipefail

if [ -z "${QUELLON_E2E_BUS:-}" ]; then
  QUELLON_E2E_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
"$@"
