#!/usr/bin/env bash
# Screenshots of the real main window on a virtual X screen (Xvfb), saved in
# <build>/tests/screenshots/. Usage: scripts/screenshot.sh [build folder]
# (default build/release, built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target app_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/app_tests" --gtest_filter='ShellScreenshot.*'
ls -l "$build/tests/screenshots"
