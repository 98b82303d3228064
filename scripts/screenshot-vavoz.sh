#!/usr/bin/env bash
# Screenshots of the Vavoz connect sheet on a virtual X screen (Xvfb), saved
# in <build>/tests/screenshots/: after a refused key (vavoz-sheet-refused.png)
# and connected, with one drive mounted (vavoz-sheet-connected.png).
# Usage: scripts/screenshot-vavoz.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='VavozScreenshot*'
ls -l "$build/tests/screenshots/vavoz-sheet-refused.png" \
  "$build/tests/screenshots/vavoz-sheet-connected.png"
