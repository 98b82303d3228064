#!/usr/bin/env bash
# Runs every test binary of a build whole, each in one process, the way a
# developer runs one under a debugger: a test that only passes alone in its
# process (state left by an earlier test, or expected fresh) fails here.
# ctest runs each suite in a process of its own and sees that only within
# a suite.
#   scripts/run-tests-whole.sh [build folder] [test arguments...]
# The build folder defaults to build/release; the arguments after it go to
# every binary (e.g. --gtest_shuffle, --gtest_repeat=3,
# --gtest_filter=PersistenceFixture.*). The binaries run one after another;
# QOR_TEST_TIME_SCALE scales the suite's deadlines as in any run, and the
# time one binary may take (QOR_WHOLE_MINUTES, default 60): a binary that
# hangs is ended and counted as failed, its log naming the test it was in.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
shift || true
logs="$build/whole-logs"
mkdir -p "$logs"
scale="${QOR_TEST_TIME_SCALE:-1}"
minutes="$(awk -v m="${QOR_WHOLE_MINUTES:-60}" -v s="$scale" \
  'BEGIN { v = m * s; if (v < 1) v = 1; printf "%d", v }')"
failed=()
for bin in "$build"/tests/*_tests; do
  [[ -x "$bin" ]] || continue
  name="$(basename "$bin")"
  echo "whole: $name"
  QT_QPA_PLATFORM=offscreen timeout -k 30 "${minutes}m" "$bin" "$@" >"$logs/$name.log" 2>&1
  status=$?
  if [[ $status -ne 0 ]]; then
    failed+=("$name")
    grep -E '^\[  FAILED  \]' "$logs/$name.log" | sort -u
    if [[ $status -eq 124 || $status -eq 137 ]]; then
      echo "whole: $name ran over ${minutes} min, in: $(grep -E '^\[ RUN      \]' \
        "$logs/$name.log" | tail -1)" >&2
    elif ! grep -qE '^\[  FAILED  \]' "$logs/$name.log"; then
      echo "whole: $name ended with status $status after: $(grep -E '^\[ RUN      \]' \
        "$logs/$name.log" | tail -1)" >&2
    fi
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "whole: failed in one process: ${failed[*]} (logs in $logs)" >&2
  exit 1
fi
echo "whole: every binary passed in one process"
