#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 16, the compiler of the
# regular build (AddressSanitizer and UndefinedBehaviorSanitizer), in
# build/fuzz, and runs each for a given time.
#
#   scripts/fuzz.sh [-t seconds] [-j jobs] [target...]
#
#   -t  seconds per target (default 60)
#   -j  build jobs, and targets run side by side (default 1 target at a time)
#   targets: the names in all_targets below, each with its seeds in
#            fuzz/corpus/<target>/ and its dictionary in fuzz/dict/<target>.dict
#            (default: all)
#
# Seeds are read from fuzz/corpus/<target>/ and never written; inputs that
# find new coverage go to build/fuzz/corpus/<target>/. A finding (crash-*,
# leak-*, timeout-*, oom-*) is written to fuzz/findings/<target>/, where the
# regular test suite replays it (tests/Fuzz): mend the fault, trim the input
# (build/fuzz/fuzz/fuzz_<target> -minimize_crash=1 -runs=100000 <file>), and
# keep the trimmed input there. Past findings are replayed under the
# sanitizers before each run. Exits non-zero when any target found one or a
# past finding fails again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
all_targets=(project_reader event_stream motion_reader signin_request account_records
  footage_notes index_reply matte_files visual_index_file source_manifest tokenizer saved_look
  measurement_records voice_registry
  cube_reader conversation_file mcp_http_request speech_reply vavoz_reply
  pixel_records study_records hosted_sound_reply hosted_video_reply hosted_mask_reply)

seconds=60
jobs=1
while getopts "t:j:h" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    *) sed -n '2,21p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "fuzz: unknown target $t" >&2; exit 2; }
  # libFuzzer stops at once on a missing dictionary; say so before building.
  [[ -f "$root/fuzz/dict/$t.dict" ]] || { echo "fuzz: $t has no fuzz/dict/$t.dict" >&2; exit 2; }
done

# The project's own packages (clang 16 among them), then clang 16's libFuzzer
# and sanitizer runtimes (only a recommendation of clang-16 in Debian).
"$root/scripts/install-deps.sh"
fuzz_packages=(clang-16 libclang-rt-16-dev)
missing=()
for p in "${fuzz_packages[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "fuzz: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build/fuzz"
sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_CXX_FLAGS="-g -O1 -fno-omit-frame-pointer $sanitizers" \
  -DQOR_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

run_target() {  # <target>: runs it, leaves its logs in build/fuzz/logs
  local t="$1"
  mkdir -p "$build/corpus/$t" "$build/logs" "$root/fuzz/findings/$t"
  : >"$build/logs/$t.log"
  # Past findings first, under the sanitizers the test suite's replay lacks.
  local findings=("$root/fuzz/findings/$t"/*)
  if [[ -e "${findings[0]}" ]] &&
    ! "$build/fuzz/fuzz_$t" "${findings[@]}" >"$build/logs/$t.findings.log" 2>&1; then
    return 3
  fi
  local before
  before="$(ls "$root/fuzz/findings/$t" | wc -l)"
  local rc=0
  "$build/fuzz/fuzz_$t" "$build/corpus/$t" "$root/fuzz/corpus/$t" \
    -dict="$root/fuzz/dict/$t.dict" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$root/fuzz/findings/$t/" -print_final_stats=1 \
    >"$build/logs/$t.log" 2>&1 || rc=$?
  [[ $rc -eq 0 ]] && return 0
  # A finding leaves its input behind; a run that ends without one did not
  # fuzz at all (a bad option, a target that cannot start).
  [[ "$(ls "$root/fuzz/findings/$t" | wc -l)" -gt "$before" ]] && return 1
  return 4
}

declare -A status
pids=()
names=()
for t in "${targets[@]}"; do
  echo "fuzz: $t for ${seconds}s"
  run_target "$t" &
  pids+=($!)
  names+=("$t")
  if [[ ${#pids[@]} -ge $jobs ]]; then
    wait "${pids[0]}" && status[${names[0]}]=0 || status[${names[0]}]=$?
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" && status[${names[$i]}]=0 || status[${names[$i]}]=$?
done

failed=0
printf '%-20s %14s %8s  %s\n' target executions exec/s result
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  result="clean"
  if [[ ${status[$t]} -eq 3 ]]; then
    result="PAST FINDING FAILS (see $build/logs/$t.findings.log)"
    failed=1
  elif [[ ${status[$t]} -eq 4 ]]; then
    result="DID NOT RUN (see $log)"
    failed=1
  elif [[ ${status[$t]} -ne 0 ]]; then
    result="FINDING (see $log)"
    failed=1
  fi
  printf '%-20s %14s %8s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "$result"
done
exit $failed
