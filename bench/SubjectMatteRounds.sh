#!/bin/sh
# SubjectMatteBench before and after a change, in turns: ROUNDS rounds
# (default 3), each running the earlier binary and then the later one on
# every core set of CORES (default "4,5,6,7 4,5"; taskset lists). Every
# run is the whole benchmark (its check bake, then three timed bakes, each
# beside the ffmpeg command on the same cores); a run whose check fails
# prints the benchmark's error instead of figures. Prints one line a run:
# the round, the binary's label, the cores, the one-minute load average
# before it, and the benchmark's counters (mattes_per_s, ours_s, ffmpeg_s,
# ours_over_ffmpeg), with the processor time of the whole run (task-clock,
# when perf is there). Each run is a session of its own (setsid): the
# kernel shares the processor between sessions first, so a run started
# from a login session busy elsewhere (a build, another benchmark) would
# get less than its cores.
#
#   [ROUNDS=3] [CORES="4,5,6,7 4,5"] \
#     sh bench/SubjectMatteRounds.sh <before binary> <after binary>
set -eu
before=$1
after=$2
rounds=${ROUNDS:-3}
cores=${CORES:-"4,5,6,7 4,5"}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
round=1
while [ "$round" -le "$rounds" ]; do
  for set in $cores; do
    for which in before after; do
      if [ "$which" = before ]; then binary=$before; else binary=$after; fi
      load=$(cut -d' ' -f1 /proc/loadavg)
      if command -v perf >/dev/null 2>&1; then
        perf stat -x, -e task-clock -o "$out/stat" setsid -w taskset -c "$set" "$binary" \
          >"$out/run" 2>&1 || true
        cpu=$(awk -F, '/task-clock/ { printf "%.1f s", $1 / 1000 }' "$out/stat")
      else
        setsid -w taskset -c "$set" "$binary" >"$out/run" 2>&1 || true
        cpu="-"
      fi
      figures=$(grep -E '^Bake/' "$out/run" | grep -oE '(mattes_per_s|ours_s|ffmpeg_s|ours_over_ffmpeg)=[0-9.]+|error.*' | tr '\n' ' ')
      echo "round $round  $which  cores $set  load $load  ${figures:-no result}  cpu $cpu"
    done
  done
  round=$((round + 1))
done
