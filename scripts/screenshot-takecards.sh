#!/usr/bin/env bash
# Screenshots of the music take card under an agent reply in the chat
# column, with two takes while playing, on a virtual X screen (Xvfb), saved
# in <build>/tests/screenshots/ (music-take-card.png,
# music-take-card-chat.png).
# Usage: scripts/screenshot-takecards.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='MusicCardInChat*'
ls -l "$build/tests/screenshots/music-take-card.png" \
  "$build/tests/screenshots/music-take-card-chat.png"
