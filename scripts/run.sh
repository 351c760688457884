#!/usr/bin/env bash
# Builds the development shell and starts it on the bridge console, served on localhost:3002.
# Without a display it runs under a virtual one and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The tray and notifications live on the session bus; bring one when there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi

cmake --preset debug >/dev/null
cmake --build --preset debug --target quellon-office-desktop
shell="$PWD/build/debug/src/lib/quellon-office-desktop"

python3 -m http.server 3002 --bind 127.0.0.1 --directory console >/dev/null 2>&1 &
server=$!
cleanup() { kill "$server" ${xvfb:+"$xvfb"} 2>/dev/null || true; }
trap cleanup EXIT

if [ -n "${DISPLAY:-}" ]; then
  "$shell"
  exit $?
fi

echo "No display here: running the shell under a virtual display (Xvfb :73)."
Xvfb :73 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:73
sleep 1
openbox >/dev/null 2>&1 &
"$shell" &
pid=$!
screenshot="$PWD/build/screenshot.png"
if xdotool search --sync --onlyvisible --name "Quellon Office" >/dev/null 2>&1; then
  sleep 4
  import -window root "$screenshot"
  echo "Screenshot of the window: $screenshot"
fi
echo "The shell runs (pid $pid); press Ctrl-C to stop it."
wait "$pid"
