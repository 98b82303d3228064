#!/usr/bin/env bash
# Screenshots of the sound browser on a virtual X screen (Xvfb), saved in
# <build>/tests/screenshots/: four sounds with one being placed
# (sounds-browser.png) and the empty folder (sounds-empty.png).
# Usage: scripts/screenshot-sounds.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='SoundBrowserScreenshot*'
ls -l "$build/tests/screenshots/sounds-browser.png" "$build/tests/screenshots/sounds-empty.png"
