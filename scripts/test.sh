#!/usr/bin/env bash
# The whole test suite: unit and end-to-end tests on the development build (with the layering and
# formatting checks), then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a bounded time (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan

bash scripts/fuzz.sh
