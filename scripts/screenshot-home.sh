#!/usr/bin/env bash
# Screenshots of the projects home on a virtual X screen (Xvfb), saved in
# <build>/tests/screenshots/: the empty home (home-empty.png), the home with
# recent projects and staged media (home-recents-staged.png), the projects
# menu (projects-menu.png), the profile menu (profile-menu.png) and the
# settings sheet (settings-sheet.png).
# Usage: scripts/screenshot-home.sh [build folder] (default build/release,
# built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='HomeScreenshot*'
for f in home-empty.png home-recents-staged.png projects-menu.png profile-menu.png \
  settings-sheet.png; do ls -l "$build/tests/screenshots/$f"; done
