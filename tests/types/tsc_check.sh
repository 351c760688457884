#!/usr/bin/env bash
# Type-checks one project with tsc --noEmit.
# Usage: tsc_check.sh TSC TSCONFIG              passes when tsc finds no error
#        tsc_check.sh TSC TSCONFIG EXPECTED     passes when tsc fails with exactly the error
#                                               lines matching the extended regex EXPECTED
set -uo pipefail
tsc=$1
project=$2
said=$("$tsc" --noEmit --pretty false -p "$project" 2>&1)
status=$?
echo "$said"
if [ $# -lt 3 ]; then
  exit $status
fi
errors=$(grep -E 'error TS[0-9]+' <<<"$said")
if [ $status -eq 0 ] || [ -z "$errors" ]; then
  echo "FAIL: tsc accepted $project" >&2
  exit 1
fi
if grep -vqE "$3" <<<"$errors"; then
  echo "FAIL: tsc rejected $project for another reason than: $3" >&2
  exit 1
fi
echo "rejected as expected"
