#!/usr/bin/env bash
# Screenshots of the font browser and the text-style picker on a virtual X
# screen (Xvfb), saved in <build>/tests/screenshots/ (font-browser.png,
# text-style-picker.png). Usage: scripts/screenshot-type.sh [build folder]
# (default build/release, built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x1200x24" \
  "$build/tests/ui_tests" --gtest_filter='TypeBrowserScreenshot*'
ls -l "$build/tests/screenshots/font-browser.png" "$build/tests/screenshots/text-style-picker.png"
