#!/usr/bin/env bash
# The one list of Debian packages this project needs, and the step that installs what is missing.
# Installs with apt-get when run as root; otherwise prints the exact command to run.
set -euo pipefail

# What `cmake --preset release` needs to build the shell and what the shell needs to run: nothing
# else. `bash scripts/deps.sh product` installs only these.
PRODUCT=(
  # build
  g++ cmake ninja-build pkg-config
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev libcurl4-openssl-dev nlohmann-json3-dev
  libsodium-dev libarchive-dev libicu-dev
  # run time (gdbus: the desktop entry's quit action)
  xdg-utils libglib2.0-bin
)
# What scripts/run.sh adds to show the window: a virtual display with a window manager when there
# is no display, a session bus, a screenshot, and the console's local server.
RUN=(
  xvfb openbox x11-utils xdotool imagemagick dbus python3 curl
)
# Development: the tests, the checks of the test command, the fuzz targets and the benchmarks.
DEVELOPMENT=(
  # compilers and checks
  clang libclang-rt-14-dev clang-format clang-tidy
  # test and benchmark libraries
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
  # tests: display, bus, window manager, Wayland compositor and its keyboard (a virtual pointer is
  # the tests' own, on libwayland), servers, reference signer; each end-to-end program in
  # namespaces of its own (unshare, mount: util-linux; ip: iproute2)
  xvfb xauth dbus dbus-x11 libglib2.0-bin openbox xdotool x11-utils imagemagick sway wtype iproute2
  libwayland-dev
  minisign openssl desktop-file-utils libxml2-utils python3 procps wmctrl dpkg-dev file time curl
  # tests: the spelling dictionaries the package recommends
  myspell-fa hunspell-en-us
  # tests: the page interface's declarations, the AppStream metadata, the Debian package
  appstream lintian
  # tests: file systems without renameat2 flags (FUSE), for the installer's plain moves; the
  # Python binding serves one that refuses the second move
  bindfs python3-fusepy
)

case "${1:-all}" in
  product) PACKAGES=("${PRODUCT[@]}") ;;
  run) PACKAGES=("${PRODUCT[@]}" "${RUN[@]}") ;;
  all) PACKAGES=("${PRODUCT[@]}" "${RUN[@]}" "${DEVELOPMENT[@]}") ;;
  *) echo "usage: $0 [product|run|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node and npm (TypeScript comes from the npm registry when the tests run): Debian's packages, unless
# a node that brings its own npm is already installed.
if [ "${1:-all}" = all ]; then
  command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # Several builds of one machine may install at once: one at a time.
  exec 9>/var/lock/quellon-deps.lock
  flock 9
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
