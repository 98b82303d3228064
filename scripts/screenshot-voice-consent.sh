#!/usr/bin/env bash
# Screenshots of the voice consent card on a virtual X screen (Xvfb), saved
# in <build>/tests/screenshots/: the card in the chat column above the
# sign-in card (voice-consent-card.png) and the column after the yes
# (voice-consent-after-yes.png); and the real window of the end-to-end
# clone run with the card naming the clip (voice-clone-card.png) and after
# the yes (voice-clone-after-yes.png).
# Usage: scripts/screenshot-voice-consent.sh [build folder] (default
# build/release, built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests app_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='ConsentColumn.*'
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/app_tests" --gtest_filter='VoiceCloneEndToEnd.*'
for f in voice-consent-card.png voice-consent-after-yes.png voice-clone-card.png \
         voice-clone-after-yes.png; do
  ls -l "$build/tests/screenshots/$f"
done
