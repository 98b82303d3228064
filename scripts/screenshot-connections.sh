#!/usr/bin/env bash
# Screenshots of the connections card on a virtual X screen (Xvfb), saved in
# <build>/tests/screenshots/: the card off and on in the settings sheet
# (connections-off.png, connections-on.png, connections-port-held.png with
# its port held by another program) and the popover opened from the
# projects home (connect-agent-popover.png).
# Usage: scripts/screenshot-connections.sh [build folder] (default
# build/release, built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target ui_tests -j3
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$build/tests/ui_tests" --gtest_filter='ConnectionsScreenshot*'
for f in connections-off.png connections-on.png connections-port-held.png \
         connect-agent-popover.png; do
  ls -l "$build/tests/screenshots/$f"
done
