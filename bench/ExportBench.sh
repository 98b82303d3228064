#!/bin/sh
# The benchmark timeline exported side by side by our pipeline
# (ExportBench), the ffmpeg command and melt, at x264 presets medium and
# veryfast, on 2 processors and on all of them. Prints wall times and the
# ratios ours / ffmpeg and ours / melt (goal: at most 1.05 and below 1).
#
#   bench/ExportBench.sh <build dir with bench/ExportBench> [work dir]
#
# Build the benchmark in Release first:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/release --target ExportBench
set -eu
build=${1:?build directory}
work=${2:-$(mktemp -d)}
bench="$build/bench/ExportBench"
[ -x "$bench" ] || { echo "no $bench" >&2; exit 2; }
mkdir -p "$work"
all=$(nproc)

make_clip() { # name source seconds
  [ -f "$work/$1" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi \
    -i "$2=s=1920x1080:r=30:d=$3" -c:v libx264 -crf 16 -pix_fmt yuv420p "$work/$1"
}
make_clip a.mp4 testsrc 3
make_clip b.mp4 testsrc2 3
make_clip c.mp4 smptehdbars 2

seconds() { # command… : wall seconds
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/last.err" || { echo "failed"; return 0; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

title="drawtext=text='The benchmark':fontsize=96:fontcolor=white:x=(w-tw)/2:y=(h-th)/2:enable='between(t,4,7)'"

echo "load: $(uptime)"
printf '%-9s %-6s %9s %9s %9s %8s %8s\n' preset cores qor ffmpeg melt qor/ff qor/melt
for preset in medium veryfast; do
  for cores in 2 "$all"; do
    cpus="0-$((cores - 1))"
    qor=$(seconds taskset -c "$cpus" "$bench" "$work/a.mp4" "$work/b.mp4" "$work/c.mp4" \
      "$preset" "$work/qor.mp4")
    ff=$(seconds taskset -c "$cpus" ffmpeg -hide_banner -loglevel error -y \
      -i "$work/a.mp4" -i "$work/b.mp4" -i "$work/c.mp4" -filter_complex \
      "[0:v][1:v]xfade=transition=fade:duration=1:offset=2[ab];[ab][2:v]concat=n=2:v=1:a=0,$title[v]" \
      -map "[v]" -c:v libx264 -preset "$preset" -crf 16 "$work/ffmpeg.mp4")
    melt=$(seconds taskset -c "$cpus" melt -quiet "$work/a.mp4" "$work/b.mp4" -mix 30 -mixer luma \
      "$work/c.mp4" -filter dynamictext:"The benchmark" in=120 out=209 \
      -consumer "avformat:$work/melt.mp4" vcodec=libx264 preset="$preset" crf=16 an=1 \
      real_time=-"$cores" threads=0)
    ratio() { echo "$1 $2" | awk '$1 ~ /^[0-9.]+$/ && $2 ~ /^[0-9.]+$/ && $2 > 0 { printf "%.2f", $1 / $2; next } { print "-" }'; }
    printf '%-9s %-6s %9s %9s %9s %8s %8s\n' "$preset" "$cores" "$qor" "$ff" "$melt" \
      "$(ratio "$qor" "$ff")" "$(ratio "$qor" "$melt")"
  done
done
