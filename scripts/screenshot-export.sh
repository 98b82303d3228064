#!/usr/bin/env bash
# Screenshots of the export sheet and of the header's export button
# mid-export on a virtual X screen (Xvfb), saved in
# <build>/tests/screenshots/ (export-sheet.png, export-button.png).
# Usage: scripts/screenshot-export.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='ExportScreenshot*'
ls -l "$build/tests/screenshots/export-sheet.png" "$build/tests/screenshots/export-button.png"
