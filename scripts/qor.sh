#!/usr/bin/env bash
# The project's two entry points:
#   scripts/qor.sh run   installs what is missing, builds and starts qor-video
#   scripts/qor.sh test  installs what is missing, builds and runs every test
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmd="${1:-}"
shift || true

"$root/scripts/install-deps.sh"

# QOR_JOBS caps the parallel compiles (default: every core).
jobs="${QOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# The program users run and the program the suite tests are one build:
# clang 16, optimised with assertions on (CMakeLists.txt). QOR_CXX picks
# another compiler for a build of one's own (g++ still builds the tree).
# QOR_LINE_TABLES=OFF builds the same optimised code without line tables
# (CI's clean builds).
build="$root/build/release"
configure() {
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="${QOR_CXX:-clang++-16}" \
    -DQOR_LINE_TABLES="${QOR_LINE_TABLES:-ON}" >/dev/null
}

case "$cmd" in
  run)
    configure
    cmake --build "$build" --target qor-video -j "$jobs"
    exec "$build/App/qor-video" "$@"
    ;;
  test)
    "$root/scripts/check-source.sh"
    python3 "$root/scripts/check-architecture-index.py"
    configure
    cmake --build "$build" -j "$jobs"
    cd "$build"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" "$@"
    ;;
  *)
    echo "usage: scripts/qor.sh run|test" >&2
    exit 2
    ;;
esac
