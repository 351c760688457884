#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over every source of src/, with the debug build's compile commands.
# Usage: scripts/tidy.sh [build dir, default build/debug]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json" >&2; exit 2; }
mapfile -t files < <(find src -name '*.cpp' | sort)
start=$(date +%s)
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]/#/$PWD/}" >"$build/tidy.log" 2>&1 || {
  grep -E 'error:|warning:' "$build/tidy.log" | sort -u
  echo "tidy: findings above (full output in $build/tidy.log)" >&2
  exit 1
}
echo "tidy: ${#files[@]} files clean in $(($(date +%s) - start)) s"
