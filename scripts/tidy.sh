#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over every source of src/ with a build's compile commands, in parallel.
# Any finding fails. Usage: scripts/tidy.sh [build directory, default build/debug]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json" >&2; exit 2; }
mapfile -t files < <(find src -name '*.cpp' | sort)
# clang-tidy runs every compile command a file has; a source built into two programs (the shell
# and the next version the update tests publish) would be checked twice. Keep the first command.
commands="$build/tidy"
mkdir -p "$commands"
python3 - "$build/compile_commands.json" "$commands/compile_commands.json" <<'PY'
import json, sys
seen, kept = set(), []
for entry in json.load(open(sys.argv[1])):
    if entry["file"] not in seen:
        seen.add(entry["file"])
        kept.append(entry)
json.dump(kept, open(sys.argv[2], "w"), indent=1)
PY
log="$build/tidy.log"
start=$(date +%s)
if ! run-clang-tidy -quiet -p "$commands" -j "$(nproc)" "${files[@]/#/^$PWD/}" >"$log" 2>&1; then
  grep -E '(error|warning):' "$log" | sort -u
  echo "tidy: findings above (the whole output is in $log)" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files clean in $(($(date +%s) - start)) s"
