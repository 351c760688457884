#!/usr/bin/env bash
# Builds the development shell and starts it on the bridge console, served on localhost:3002.
# Without a display it runs under a virtual one and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
# The tray and notifications live on the session bus; bring one when there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi

cmake --preset development >/dev/null
cmake --build --preset development
shell="$PWD/build/development/src/lib/quellon-office-desktop"

python3 -m http.server 3002 --bind 127.0.0.1 --directory console >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do curl -sf -o /dev/null http://127.0.0.1:3002/ && break; sleep 0.1; done
cleanup() { kill "$server" ${xvfb:+"$xvfb"} 2>/dev/null || true; }
trap cleanup EXIT

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$shell"
  exit $?
fi

display=""
for n in $(seq 73 120); do
  [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
echo "No display here: running the shell under a virtual display (Xvfb $display)."
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
"$shell" &
pid=$!
screenshot="$PWD/build/screenshot.png"
if window=$(xdotool search --sync --onlyvisible --name "Quellon Office" 2>/dev/null | head -n 1); then
  sleep 8  # let the page load and paint
  import -window root "$screenshot"
  echo "Screenshot of the window: $screenshot"
fi
echo "The shell runs (pid $pid); press Ctrl-C to stop it."
wait "$pid"
