#!/usr/bin/env bash
# Screenshots of the text inspector's single page (a caption with a shadow,
# a pill, a soft blur, behind the person) and batch page (three captions)
# on a virtual X screen (Xvfb), saved in <build>/tests/screenshots/
# (text-inspector-*.png). The screen is taller than the 1560-px window.
# Usage: scripts/screenshot-text-inspector.sh [build folder] (default
# build/release, built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x1600x24" \
  "$build/tests/ui_tests" --gtest_filter='TextFixture.TextInspectorScreenshot*'
ls -l "$build"/tests/screenshots/text-inspector-*.png
