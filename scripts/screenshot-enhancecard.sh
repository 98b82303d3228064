#!/usr/bin/env bash
# Screenshots of the voice-enhancement card under an agent reply in the chat
# column, on a virtual X screen (Xvfb), saved in <build>/tests/screenshots/
# (enhance-take-card.png, enhance-take-card-chat.png).
# Usage: scripts/screenshot-enhancecard.sh [build folder] (default
# build/release, built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='EnhanceCardInChat.CleansTheLineAndKeepsTheChosenStrength'
ls -l "$build/tests/screenshots/enhance-take-card.png" \
  "$build/tests/screenshots/enhance-take-card-chat.png"
