#!/usr/bin/env bash
# Screenshots of the timeline panel on a virtual X screen (Xvfb), saved in
# <build>/tests/screenshots/: the panel over a small project
# (timeline-panel.png), clip blocks at rest and mid-drag (timeline-clips.png,
# timeline-clips-drag.png) and the razor tool with its blade cursor and line
# (timeline-razor.png).
# Usage: scripts/screenshot-timeline.sh [build folder] (default build/debug,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/debug}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='TimelineScreenshot*'
ls -l "$build/tests/screenshots/timeline-panel.png" "$build/tests/screenshots/timeline-clips.png" \
  "$build/tests/screenshots/timeline-clips-drag.png" "$build/tests/screenshots/timeline-razor.png"
