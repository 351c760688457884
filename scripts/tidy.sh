#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over every source of src/ with a build's compile commands, in parallel.
# Any finding fails. Usage: scripts/tidy.sh [build directory, default build/debug]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 2; }
mapfile -t files < <(find src -name '*.cpp' | sort)
log="$build/tidy.log"
start=$(date +%s)
if ! run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]/#/^$PWD/}" >"$log" 2>&1; then
  grep -E '(error|warning):' "$log" | sort -u
  echo "tidy: findings above (the whole output is in $log)" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files clean in $(($(date +%s) - start)) s"
