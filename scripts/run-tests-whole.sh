#!/usr/bin/env bash
# Runs every test binary of a build whole, each in one process, the way a
# developer runs one under a debugger: a test that only passes alone in its
# process (state left by an earlier test, or expected fresh) fails here.
# ctest runs each case in a process of its own and cannot see that.
#   scripts/run-tests-whole.sh [build folder]   (default build/release)
# The binaries run one after another; QOR_TEST_TIME_SCALE scales the
# suite's deadlines as in any run.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
logs="$build/whole-logs"
mkdir -p "$logs"
failed=()
for bin in "$build"/tests/*_tests; do
  [[ -x "$bin" ]] || continue
  name="$(basename "$bin")"
  echo "whole: $name"
  if ! QT_QPA_PLATFORM=offscreen "$bin" >"$logs/$name.log" 2>&1; then
    failed+=("$name")
    grep -E '^\[  FAILED  \]' "$logs/$name.log" | sort -u
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "whole: failed in one process: ${failed[*]} (logs in $logs)" >&2
  exit 1
fi
echo "whole: every binary passed in one process"
