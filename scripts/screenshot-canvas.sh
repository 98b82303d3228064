#!/usr/bin/env bash
# Screenshots of the preview canvas and the inspector column on a virtual X
# screen (Xvfb), saved in <build>/tests/screenshots/: a presented frame with
# the video clip inspector (canvas-video-inspector.png), with the
# multi-selection inspector (canvas-multi-inspector.png), the empty state
# of an audio-only project (canvas-empty.png), a motion clip over footage
# (canvas-motion.png), a title over footage (canvas-title.png), and the
# canvas overlays picking a layer (canvas-overlay-pick.png) and retyping a
# title in place (canvas-overlay-edit.png), and a web layer baked at the
# preview's size (canvas-web-layer.png).
# Usage: scripts/screenshot-canvas.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='CanvasScreenshot*'
ls -l "$build/tests/screenshots/canvas-video-inspector.png" \
  "$build/tests/screenshots/canvas-multi-inspector.png" \
  "$build/tests/screenshots/canvas-empty.png" \
  "$build/tests/screenshots/canvas-motion.png" \
  "$build/tests/screenshots/canvas-title.png" \
  "$build/tests/screenshots/canvas-overlay-pick.png" \
  "$build/tests/screenshots/canvas-overlay-edit.png" \
  "$build/tests/screenshots/canvas-web-layer.png"
