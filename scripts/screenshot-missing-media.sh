#!/usr/bin/env bash
# Screenshots of the missing-media card and its note chip over a preview
# picture on a virtual X screen (Xvfb), saved in <build>/tests/screenshots/
# (missing-media-card.png, missing-media-chip.png).
# Usage: scripts/screenshot-missing-media.sh [build folder] (default
# build/release, built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='MissingMediaScreenshot*'
ls -l "$build/tests/screenshots/missing-media-card.png" \
  "$build/tests/screenshots/missing-media-chip.png"
