#!/bin/sh
# The benchmark timeline exported side by side by our pipeline
# (ExportBench), the ffmpeg command and melt, at x264 presets medium and
# veryfast, on 2 processors and on all of them. Clips last SPAN seconds
# (default 25: long enough that a reader whose time budget ran over a
# whole clip would show; see bench/support/ExportTimeline.h for the cut).
# The tools run interleaved, RUNS times each (default 3), and every output
# is checked before its time counts: its frame count and duration, no
# black stretch (the timeline holds none), and, for ours and melt's, the
# PSNR against the ffmpeg command's render over the frames before the
# title (at least MIN_PSNR dB, default 35). A run whose output fails shows
# "bad" and its reason instead of a time. Prints the median wall times and
# the ratios ours / ffmpeg and ours / melt (goal: at most 1.05 and below 1).
#
#   [SPAN=25] [RUNS=3] [PRESETS="medium veryfast"] [CORES="2 all"] \
#     bench/ExportBench.sh <build dir with bench/ExportBench> [work dir]
#
# Needs ffmpeg and ffprobe; melt (Debian package "melt") is timed when
# present. Build the benchmark in Release first:
#   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/release --target ExportBench
set -eu
build=${1:?build directory}
work=${2:-$(mktemp -d)}
bench="$build/bench/ExportBench"
[ -x "$bench" ] || { echo "no $bench" >&2; exit 2; }
mkdir -p "$work"
all=$(nproc)
span=${SPAN:-25}
last=$span
runs=${RUNS:-3}
presets=${PRESETS:-medium veryfast}
cores_list=${CORES:-2 all}
min_psnr=${MIN_PSNR:-35}
fps=30
have_melt=$(command -v melt >/dev/null 2>&1 && echo 1 || echo 0)

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
total=$(calc "2 * $span + $last")
frames=$(awk "BEGIN { printf \"%d\", (2 * $span + $last) * $fps + 0.5 }")
title_at=$(calc "$total - 3")
before_title=$(awk "BEGIN { printf \"%d\", ($total - 3) * $fps }")
offset=$(calc "$span - 0.5")

make_clip() { # name source seconds
  [ -f "$work/$1" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi \
    -i "$2=s=1920x1080:r=$fps:d=$3" -c:v libx264 -crf 16 -pix_fmt yuv420p "$work/$1"
}
make_clip a.mp4 testsrc "$(calc "$span + 0.5")"
make_clip b.mp4 testsrc2 "$(calc "$span + 0.5")"
make_clip c.mp4 smptehdbars "$last"

# The same centred white title over the last 3 s in every tool.
title="drawtext=text='The benchmark':fontsize=96:fontcolor=white:x=(w-tw)/2:y=(h-th)/2"
title="$title:enable='between(t,$title_at,$total)'"

seconds() { # command… : wall seconds, or "failed"
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/last.err" || { echo "failed"; return 0; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

psnr() { # a b frames : average PSNR of the first frames
  ffmpeg -hide_banner -nostats -i "$1" -i "$2" -filter_complex \
    "[0:v]trim=end_frame=$3,setpts=PTS-STARTPTS[a];[1:v]trim=end_frame=$3,setpts=PTS-STARTPTS[b];[a][b]psnr" \
    -f null - 2>&1 | sed -n 's/.*average:\([0-9.]*\|inf\).*/\1/p' | tail -1
}

# Prints nothing when the file passes, else the first reason it fails.
check() { # file [reference]
  n=$(ffprobe -v error -select_streams v:0 -count_packets \
    -show_entries stream=nb_read_packets -of csv=p=0 "$1" 2>/dev/null || echo 0)
  [ "$n" = "$frames" ] || { echo "frames=$n"; return; }
  d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
  awk "BEGIN { exit !($d > $total - 0.05 && $d < $total + 0.05) }" || { echo "duration=$d"; return; }
  black=$(ffmpeg -hide_banner -nostats -i "$1" -vf blackdetect=d=0.25:pix_th=0.10 -an -f null - 2>&1 |
    sed -n 's/.*black_start:\([0-9.]*\).*/\1/p' | head -1)
  [ -z "$black" ] || { echo "black@$black"; return; }
  if [ $# -gt 1 ]; then
    db=$(psnr "$1" "$2" "$before_title")
    [ "$db" = inf ] && return
    awk "BEGIN { exit !(\"$db\" != \"\" && $db >= $min_psnr) }" || echo "psnr=${db:-none}"
  fi
}

# A timed run whose output fails its check shows "bad:<reason>".
timed() { # output reference command…
  out=$1
  ref=$2
  shift 2
  rm -f "$out"
  t=$(seconds "$@")
  [ "$t" = failed ] && { echo "failed"; return; }
  if [ -n "$ref" ]; then why=$(check "$out" "$ref"); else why=$(check "$out"); fi
  [ -z "$why" ] && echo "$t" || echo "bad:$why"
}

median() { # values… : the median of the numeric ones, or the first non-number
  for v in "$@"; do case $v in [0-9]*) ;; *) echo "$v"; return ;; esac; done
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

ratio() { echo "$1 $2" | awk '$1 ~ /^[0-9.]+$/ && $2 ~ /^[0-9.]+$/ && $2 > 0 { printf "%.2f", $1 / $2; next } { print "-" }'; }

echo "load: $(uptime)"
echo "timeline: ${total} s ($frames frames), clips of $span s, $runs runs each, interleaved"
printf '%-9s %-6s %12s %12s %12s %8s %8s\n' preset cores qor ffmpeg melt qor/ff qor/melt
for preset in $presets; do
  for cores in $cores_list; do
    [ "$cores" = all ] && cores=$all
    cpus="0-$((cores - 1))"
    qs=""
    fs=""
    ms=""
    for run in $(seq "$runs"); do
      # The ffmpeg command's render is the reference of the others' checks.
      f=$(timed "$work/ffmpeg.mp4" "" taskset -c "$cpus" ffmpeg -hide_banner -loglevel error -y \
        -i "$work/a.mp4" -i "$work/b.mp4" -i "$work/c.mp4" -filter_complex \
        "[0:v][1:v]xfade=transition=fade:duration=1:offset=$offset[ab];[ab][2:v]concat=n=2:v=1:a=0,$title[v]" \
        -map "[v]" -c:v libx264 -preset "$preset" -crf 16 "$work/ffmpeg.mp4")
      cp "$work/ffmpeg.mp4" "$work/reference.mp4" 2>/dev/null || true
      q=$(timed "$work/qor.mp4" "$work/reference.mp4" taskset -c "$cpus" "$bench" \
        "$work/a.mp4" "$work/b.mp4" "$work/c.mp4" "$preset" "$work/qor.mp4" "$span" "$last")
      m=-
      if [ "$have_melt" = 1 ]; then
        m=$(timed "$work/melt.mp4" "$work/reference.mp4" taskset -c "$cpus" melt -quiet \
          "$work/a.mp4" "$work/b.mp4" -mix "$fps" -mixer luma "$work/c.mp4" \
          -filter dynamictext:"The benchmark" in="$(awk "BEGIN { print $title_at * $fps }")" \
          out="$((frames - 1))" halign=centre valign=middle size=96 fgcolour=white \
          -consumer "avformat:$work/melt.mp4" vcodec=libx264 preset="$preset" crf=16 an=1 \
          real_time=-"$cores" threads=0)
      fi
      qs="$qs $q"
      fs="$fs $f"
      ms="$ms $m"
    done
    # shellcheck disable=SC2086
    q=$(median $qs)
    # shellcheck disable=SC2086
    f=$(median $fs)
    # shellcheck disable=SC2086
    m=$(median $ms)
    printf '%-9s %-6s %12s %12s %12s %8s %8s\n' "$preset" "$cores" "$q" "$f" "$m" \
      "$(ratio "$q" "$f")" "$(ratio "$q" "$m")"
  done
done
