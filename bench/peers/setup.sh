#!/bin/sh
# The peer the shell is measured against: Debian's Chromium, run in app mode by run.py. Installed
# here, by the benchmark's own set-up, never by the test command.
set -eu
if command -v chromium >/dev/null 2>&1; then
  exit 0
fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium
