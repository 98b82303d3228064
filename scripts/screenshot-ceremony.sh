#!/usr/bin/env bash
# Screenshots of the first-run introduction's three scenes on a virtual X
# screen (Xvfb), saved in <build>/tests/screenshots/ (ceremony-opening.png,
# ceremony-question.png, ceremony-ready.png).
# Usage: scripts/screenshot-ceremony.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='Ceremony.Screenshots'
ls -l "$build/tests/screenshots/ceremony-"*.png
