#!/usr/bin/env bash
# Runs one end-to-end test program on a desktop of its own: a private session bus, a virtual X
# display and a window manager. With --wayland, a headless Wayland compositor (sway) runs beside
# them, and the shell, which prefers the native Wayland backend, maps its windows there.
#
# Each run has namespaces of its own, so programs run side by side: a network namespace (the page
# server's fixed port and the display's abstract socket are the run's own), a mount namespace with
# its own X socket and keymap folders (the display number stays fixed too), and a process
# namespace whose end ends every process the program started, the services its bus started
# included.
set -euo pipefail

if [ -z "${QUELLON_E2E_NAMESPACES:-}" ]; then
  as_user=()
  [ "$(id -u)" -eq 0 ] || as_user=(--map-current-user --keep-caps)
  QUELLON_E2E_NAMESPACES=1 exec unshare "${as_user[@]}" --net --pid --mount-proc --kill-child \
    -- "$0" "$@"
fi
if [ -z "${QUELLON_E2E_BUS:-}" ]; then
  ip link set lo up
  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  # The display server compiles its keymap into /var/lib/xkb/server-<display>.xkm; with the same
  # display number in every run, two runs starting at once overwrite each other's file and one
  # display server dies.
  [ -d /var/lib/xkb ] && mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb
  # What the bus starts (the accessibility bus among them) keeps its sockets here, not in a
  # folder of the user's that runs beside it would share.
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  # This shell stays the namespace's first process, which reaps the orphans of the run.
  status=0
  QUELLON_E2E_BUS=1 dbus-run-session -- "$0" "$@" || status=$?
  rm -rf "$XDG_RUNTIME_DIR"
  exit "$status"
fi
wayland=0
if [ "${1:-}" = "--wayland" ]; then
  wayland=1
  shift
fi
unset WAYLAND_DISPLAY SWAYSOCK  # a developer's own session stays out of the X leg

display=:1
# QUELLON_E2E_SCREEN ("1024x560") gives a program a smaller screen, in both legs.
screen=${QUELLON_E2E_SCREEN:-1600x1000}
# -noreset: the server would otherwise reset each time the readiness probe below disconnects,
# refusing connections meanwhile, so the window manager could find no display.
Xvfb "$display" -nolock -noreset -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pids=("$xvfb")
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
export DISPLAY="$display"
# On a loaded machine the display server or the window manager can take seconds to come up; a
# window manager that started before the display was ready has exited, so it is started again.
wait_for() {
  for _ in $(seq 150); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
wait_for xdpyinfo || { echo "with-desktop: no X display at $display" >&2; exit 1; }
for _ in 1 2 3; do
  openbox >/dev/null 2>&1 &
  pids+=($!)
  wait_for wmctrl -m && break
done
wait_for wmctrl -m || { echo "with-desktop: no window manager on $display" >&2; exit 1; }

if [ "$wayland" = 1 ]; then
  # The compositor's own runtime directory; the shell, whose XDG_RUNTIME_DIR each test sets, finds
  # the socket by its full path. sway will not run as root, so root hands it to an unprivileged
  # user and still connects as root.
  runtime=$(mktemp -d)
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  XDG_RUNTIME_DIR="$runtime" HOME="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman "${as_user[@]}" sway -c "$(dirname "$0")/sway.conf" >/dev/null 2>&1 &
  pids+=($!)
  trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$runtime"' EXIT
  for _ in $(seq 100); do
    compgen -G "$runtime/sway-ipc.*" >/dev/null && compgen -G "$runtime/wayland-*.lock" >/dev/null &&
      break
    sleep 0.05
  done
  SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*")
  lock=$(compgen -G "$runtime/wayland-*.lock")
  export SWAYSOCK WAYLAND_DISPLAY="${lock%.lock}" QUELLON_E2E_SESSION=wayland
  swaymsg -t get_version >/dev/null
  [ "$screen" = 1600x1000 ] || swaymsg output HEADLESS-1 resolution "$screen" >/dev/null
  # A keyboard and a pointer on the seat for the whole run, as a desktop has before any program
  # starts (quellon-e2e-seat, built beside the test programs). The keys and clicks of the tests
  # come from devices of their own, which reach a client that holds the seat's keyboard and
  # pointer in order; a seat whose first keyboard came with the keys would lose them to a client
  # too busy to take it up in time.
  exec 3< <(exec "${QUELLON_E2E_SEAT:-$(dirname "$1")/quellon-e2e-seat}")
  pids+=($!)
  read -r -t 30 ready <&3 && [ "$ready" = ready ] ||
    { echo "with-desktop: no keyboard and pointer on the compositor's seat" >&2; exit 1; }
  exec 3<&-
fi
"$@"
