#!/usr/bin/env bash
# Formats the tracked C++ sources as .clang-format says, and nothing else:
# clang-format reads any file as C++, so a Markdown page handed to it comes
# back mangled.
#   scripts/format.sh            the sources changed against HEAD (and untracked ones)
#   scripts/format.sh --all      every tracked source
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [[ "${1:-}" == "--all" ]]; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <({ git diff --name-only HEAD -- '*.cpp' '*.h';
                         git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } | sort -u)
fi
existing=()
for f in "${files[@]}"; do [[ -f "$f" ]] && existing+=("$f"); done
[[ ${#existing[@]} -eq 0 ]] || clang-format -i "${existing[@]}"
