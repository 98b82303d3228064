#!/usr/bin/env bash
# The project's two entry points:
#   scripts/qor.sh run   installs what is missing, builds and starts qor-video
#   scripts/qor.sh test  installs what is missing, builds and runs every test
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmd="${1:-}"
shift || true

"$root/scripts/install-deps.sh"

jobs="$(nproc 2>/dev/null || echo 2)"
configure() {  # <build dir> <build type>
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" >/dev/null
}

case "$cmd" in
  run)
    configure "$root/build/release" Release
    cmake --build "$root/build/release" --target qor-video -j "$jobs"
    exec "$root/build/release/App/qor-video" "$@"
    ;;
  test)
    "$root/scripts/check-source.sh"
    configure "$root/build/debug" Debug
    cmake --build "$root/build/debug" -j "$jobs"
    cd "$root/build/debug"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" "$@"
    ;;
  *)
    echo "usage: scripts/qor.sh run|test" >&2
    exit 2
    ;;
esac
