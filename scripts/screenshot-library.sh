#!/usr/bin/env bash
# Screenshots of the library panel on a virtual X screen (Xvfb), saved in
# <build>/tests/screenshots/: the project grid with a clip selected
# (library-project.png), search results with a Vavoz group
# (library-results.png) and a source that is not mounted
# (library-empty-source.png).
# Usage: scripts/screenshot-library.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='LibraryScreenshot*'
ls -l "$build/tests/screenshots/library-project.png" \
  "$build/tests/screenshots/library-results.png" \
  "$build/tests/screenshots/library-empty-source.png"
