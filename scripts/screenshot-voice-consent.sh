#!/usr/bin/env bash
# Screenshots of the voice consent card in the chat column on a virtual X
# screen (Xvfb), saved in <build>/tests/screenshots/: the card up above the
# sign-in card (voice-consent-card.png) and the column after the yes
# (voice-consent-after-yes.png).
# Usage: scripts/screenshot-voice-consent.sh [build folder] (default
# build/release, built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='ConsentColumn.*'
ls -l "$build/tests/screenshots/voice-consent-card.png" \
  "$build/tests/screenshots/voice-consent-after-yes.png"
