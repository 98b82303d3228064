#!/usr/bin/env bash
# Source checks run before the tests:
#  - every tracked C++ source is formatted as .clang-format says.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

status=0
log="$(mktemp)"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! printf '%s\0' "${sources[@]}" | xargs -0 -r clang-format --dry-run -Werror 2>"$log"; then
  grep -E '^[^ ].*(warning|error):' "$log" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2 || true
  echo "check-source: the files above are not formatted (run clang-format -i on them)" >&2
  status=1
fi
rm -f "$log"

exit $status
