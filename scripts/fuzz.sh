#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`: clang, ASan, UBSan) and runs each for a bounded
# time over a copy of its seed corpus; the committed corpus never grows here. Prints one line per
# target with the executions run and exits non-zero on any crash, leak, timeout or memory blow-up.
# The inputs that failed are kept in build/fuzz/findings/<target>/.
#   QUELLON_FUZZ_SECONDS  seconds per target (default 20)
#   QUELLON_FUZZ_TARGETS  the targets to run, separated by spaces (default: all of fuzz/)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${QUELLON_FUZZ_SECONDS:-20}
jobs=$(nproc)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

bin=build/fuzz/fuzz
findings=build/fuzz/findings
if [ -n "${QUELLON_FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$QUELLON_FUZZ_TARGETS"
else
  targets=()
  for source in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# The readers under test write (and sync) files for every input: their scratch directories go to
# memory when there is a tmpfs for them.
work=$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/quellon-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

failed=()
total=0
for target in "${targets[@]}"; do
  corpus="$work/$target/corpus"
  artifacts="$work/$target/artifacts"
  mkdir -p "$corpus" "$artifacts"
  # Committed seeds, and seeds made at build time (the files that minisign signs and writes).
  for seed_dir in fuzz/corpus/"$target" "$bin/seeds/$target"; do
    if [ -d "$seed_dir" ]; then cp -r "$seed_dir"/. "$corpus"/; fi
  done
  seeds=$(find "$corpus" -type f | wc -l)

  log="$work/$target/log"
  status=0
  "$bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?

  runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "$log")
  if [ "$status" -eq 0 ] && [ -n "$runs" ] && [ -z "$(ls -A "$artifacts")" ]; then
    read -r count elapsed <<<"$runs"
    total=$((total + count))
    printf 'fuzz %-26s %10d runs in %3d s  (%d seeds, corpus now %d)\n' "$target" "$count" \
      "$elapsed" "$seeds" "$(find "$corpus" -type f | wc -l)"
  else
    failed+=("$target")
    rm -rf "${findings:?}/$target"
    mkdir -p "$findings/$target"
    cp -r "$artifacts"/. "$findings/$target"/
    printf 'fuzz %-26s FAILED (status %d); inputs kept in %s\n' "$target" "$status" \
      "$findings/$target"
    tail -n 80 "$log"
  fi
done

echo "fuzz: ${#targets[@]} targets, $total runs, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: failed: ${failed[*]}" >&2; exit 1; }
