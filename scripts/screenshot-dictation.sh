#!/usr/bin/env bash
# Screenshots of the chat composer's microphone button and of the dictation
# takeover (a level trail and the words heard) on a virtual X screen
# (Xvfb), saved in <build>/tests/screenshots/ (dictation-composer.png,
# dictation-takeover.png).
# Usage: scripts/screenshot-dictation.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='DictationScreenshot*'
ls -l "$build/tests/screenshots/dictation-composer.png" \
  "$build/tests/screenshots/dictation-takeover.png"
