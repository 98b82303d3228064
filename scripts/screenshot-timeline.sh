#!/usr/bin/env bash
# A screenshot of the timeline panel over a small project on a virtual X
# screen (Xvfb), saved as <build>/tests/screenshots/timeline-panel.png, and
# one with the razor tool (blade cursor and razor line), timeline-razor.png.
# Usage: scripts/screenshot-timeline.sh [build folder] (default build/debug,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/debug}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='TimelineScreenshot*'
ls -l "$build/tests/screenshots/timeline-panel.png" "$build/tests/screenshots/timeline-razor.png"
