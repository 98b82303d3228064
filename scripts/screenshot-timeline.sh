#!/usr/bin/env bash
# Screenshots of the timeline panel on a virtual X screen (Xvfb), saved in
# <build>/tests/screenshots/: the panel over a small project
# (timeline-panel.png), clip blocks at rest and mid-drag (timeline-clips.png,
# timeline-clips-drag.png) and the razor tool with its blade cursor and line
# (timeline-razor.png), a clip with a tone drawn from the media library's
# waveform and filmstrip caches (timeline-media-caches.png); with the mode
# "clip-edits" only a clip mid-trim with its readout, fades and a dissolve
# band (timeline-clip-edits.png) and an open clip menu
# (timeline-clip-menu.png).
# Usage: scripts/screenshot-timeline.sh [build folder] [all|clip-edits]
# (default build/release and all; the build is brought up to date first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
mode="${2:-all}"
shots="$build/tests/screenshots"
case "$mode" in
  all)
    filter='TimelineScreenshot*'
    files=(timeline-panel.png timeline-clips.png timeline-clips-drag.png timeline-razor.png
      timeline-clip-edits.png timeline-clip-menu.png timeline-media-caches.png) ;;
  clip-edits)
    filter='TimelineScreenshot.ClipEditsAndMenu'
    files=(timeline-clip-edits.png timeline-clip-menu.png) ;;
  *) echo "unknown mode: $mode (all or clip-edits)" >&2; exit 2 ;;
esac
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter="$filter"
for f in "${files[@]}"; do ls -l "$shots/$f"; done
