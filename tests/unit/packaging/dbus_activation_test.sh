#!/usr/bin/env bash
# The installed D-Bus service file lets the session bus start the shell: opening a quellon: link
# through org.freedesktop.Application.Open while the shell is not running starts the installed
# executable, which then owns the application's bus name.
# Usage: dbus_activation_test.sh BUILD_DIR WITH_DESKTOP_SCRIPT
set -euo pipefail

if [ "${1:-}" == "--on-desktop" ]; then
  prefix=$2
  # A desktop session hands its display to the bus's activation environment; do the same.
  dbus-update-activation-environment DISPLAY XDG_RUNTIME_DIR XDG_DATA_HOME XDG_CONFIG_HOME
  # The arguments carry their types: gdbus learns them by introspecting the service, which the bus
  # is still starting, and when that outlasts its wait on a loaded machine it guesses them wrong.
  gdbus call --session --timeout 120 --dest com.quellon.officedesktop \
    --object-path /com/quellon/officedesktop --method org.freedesktop.Application.Open \
    "@as ['quellon://open/doc/1']" '@a{sv} {}' >/dev/null
  pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID com.quellon.officedesktop |
    grep -o '[0-9]\+' | tail -1)
  exe=$(readlink "/proc/$pid/exe")
  kill "$pid"
  # The bus starts the launcher, which becomes the shell beside it.
  if [ "$exe" != "$prefix/lib/quellon-office-desktop/quellon-office-desktop-shell" ]; then
    echo "FAIL: the bus name is owned by $exe" >&2
    exit 1
  fi
  echo "the session bus started $exe for the quellon: link"
  exit 0
fi

build=$1
with_desktop=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
mkdir -p "$scratch/runtime" "$scratch/data" "$scratch/config"
chmod 700 "$scratch/runtime"
XDG_DATA_DIRS="$scratch/prefix/share:/usr/share" XDG_RUNTIME_DIR="$scratch/runtime" \
  XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  "$with_desktop" bash "$0" --on-desktop "$scratch/prefix"
