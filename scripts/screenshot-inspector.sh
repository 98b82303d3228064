#!/usr/bin/env bash
# Screenshots of the video-clip inspector's colour page (the read and the
# camera card with its offer, then its siblings row), of a generated
# clip's main page, and of the colour and sound pages of a graded clip with
# three stages and a linked sound, and of the motion inspector (a lower
# third of text and shapes, a web layer, a pointed-at web element) on a
# virtual X screen (Xvfb), saved in
# <build>/tests/screenshots/ (inspector-*.png). The screen is taller than
# the colour page's 1500-px window, so the grab holds the whole page.
# Usage: scripts/screenshot-inspector.sh [build folder] (default
# build/release, built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x1600x24" \
  "$build/tests/ui_tests" --gtest_filter='InspectorScreenshot*'
ls -l "$build"/tests/screenshots/inspector-*.png
