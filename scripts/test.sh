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
# The end-to-end programs, each on a desktop and in namespaces of its own, mostly wait for a window
# or a page: on two cores, four at once took the e2e stage from 799 s to 182 s.
ctest --preset debug -j "$((2 * jobs))"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

bash scripts/fuzz.sh
