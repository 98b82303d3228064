#!/usr/bin/env bash
# Screenshots of the video take card (a generated bridge with two takes and
# its steer pills) under an agent reply in the chat column, on a virtual X
# screen (Xvfb), saved in <build>/tests/screenshots/ (video-take-card.png,
# video-take-card-chat.png).
# Usage: scripts/screenshot-videocard.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$build/tests/ui_tests" --gtest_filter='VideoCardInChat*'
ls -l "$build/tests/screenshots/video-take-card.png" \
  "$build/tests/screenshots/video-take-card-chat.png"
