#!/usr/bin/env bash
# The sanitizer build: the app and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, in build/sanitize (optimised as the shipped
# build, with line tables for the reports).
#   scripts/sanitize.sh build              builds it
#   scripts/sanitize.sh test [ctest args]  builds it and runs the whole suite
#   scripts/sanitize.sh run [qor args]     builds qor-video and starts it
#   scripts/sanitize.sh env                prints the run settings, for
#                                          eval "$(scripts/sanitize.sh env)"
# A report ends the process (the test fails, the app aborts with the report
# on stderr). What is suppressed, and why, is in scripts/sanitize/*.supp.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmd="${1:-}"
shift || true
build="$root/build/sanitize"
jobs="${QOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"

settings() {
  # Leaks are not checked: Qt's, fontconfig's and the GPU stack's
  # allocations held to the end of the process outnumber any of ours.
  echo "export ASAN_OPTIONS='abort_on_error=1:detect_leaks=0:check_initialization_order=1:strict_string_checks=1:suppressions=$root/scripts/sanitize/asan.supp'"
  # clang 16's line tables need its own symbolizer (Debian's llvm-16); an
  # older one prints bare offsets (addr2line -e <binary> -f -C -i reads them).
  if [[ -x /usr/bin/llvm-symbolizer-16 ]]; then
    echo "export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-16"
    echo "export UBSAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-16"
  fi
  echo "export UBSAN_OPTIONS='print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitize/ubsan.supp'"
  # Every wait of the suite is a hang guard; the sanitizers make the code
  # about three times slower.
  echo "export QOR_TEST_TIME_SCALE='${QOR_TEST_TIME_SCALE:-4}'"
}

configure() {
  "$root/scripts/install-deps.sh"
  # clang's sanitizer runtimes are only a recommendation of clang-16; its
  # symbolizer (llvm-16) names the frames of a report.
  missing=()
  for package in libclang-rt-16-dev llvm-16; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
  done
  if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-16 -DQOR_LINE_TABLES=ON -DQOR_SANITIZE=ON >/dev/null
}

case "$cmd" in
  env)
    settings
    ;;
  build)
    configure
    cmake --build "$build" -j "$jobs"
    ;;
  test)
    configure
    cmake --build "$build" -j "$jobs"
    eval "$(settings)"
    cd "$build"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" "$@"
    ;;
  run)
    configure
    cmake --build "$build" --target qor-video -j "$jobs"
    eval "$(settings)"
    exec "$build/App/qor-video" "$@"
    ;;
  *)
    echo "usage: scripts/sanitize.sh build|test|run|env" >&2
    exit 2
    ;;
esac
