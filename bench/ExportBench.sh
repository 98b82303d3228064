#!/bin/sh
# The benchmark timeline exported side by side by our pipeline
# (ExportBench), the ffmpeg command and melt, at x264 presets medium and
# veryfast, on 2 processors and on all of them. Clips last SPAN seconds
# (default 25: long enough that a reader whose time budget ran over a
# whole clip would show; see bench/support/ExportTimeline.h for the cut).
# The tools run interleaved, RUNS times each (default 3), and every output
# is checked before its time counts: its frame count and duration, no
# black stretch (the timeline holds none), and, for ours and melt's, the
# PSNR against the ffmpeg command's render frame by frame, the dissolve's
# and the title's frames among them (every frame at least MIN_PSNR dB,
# default 40; the title frames outside the text's band, see frame_psnr). A
# run whose output fails shows "bad" and its reason instead of a time.
# Prints each run's times and ratio (ours and the ffmpeg command's are
# timed back to back), then the median wall times, the ratios ours / ffmpeg
# (min / median / max of the runs' ratios) and ours / melt (of the medians;
# goal: at most 0.8 in every run and below 1), and for our last run the lowest PSNR of
# the dissolve's frames, of the title frames outside the band and of the
# whole title frames ("dB@frame").
#
# The ffmpeg command ends its graph in FFMPEG_FORMAT (default yuv420p, the
# 4:2:0 pictures we write): left to itself its graph hands x264 4:4:4
# pictures ("High 4:4:4 Predictive"), twice the chroma to encode, and the
# pairing would not be of the same work. FFMPEG_FORMAT=none times that.
#
#   [SPAN=25] [RUNS=3] [PRESETS="medium veryfast"] [CORES="2 all"] \
#     bench/ExportBench.sh <build dir with bench/ExportBench> [work dir]
#
# Runs on the processors it is given (taskset -c 4,5 sh bench/ExportBench.sh
# … runs "2" on 4 and 5). Needs ffmpeg and ffprobe; melt (Debian package
# "melt") is timed when present. Build the benchmark as scripts/qor.sh
# builds the program (RelWithDebInfo, clang 16) first:
#   cmake --build build/release --target ExportBench
set -eu
build=${1:?build directory}
work=${2:-$(mktemp -d)}
bench="$build/bench/ExportBench"
[ -x "$bench" ] || { echo "no $bench" >&2; exit 2; }
mkdir -p "$work"
# The processors this script may run on (taskset narrows them); a run on
# N cores takes the first N of them.
allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' '\n' |
  awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; c++) print c }')
all=$(echo "$allowed" | wc -l)
span=${SPAN:-25}
last=$span
runs=${RUNS:-3}
presets=${PRESETS:-medium veryfast}
cores_list=${CORES:-2 all}
min_psnr=${MIN_PSNR:-40}
ffmpeg_format=${FFMPEG_FORMAT:-yuv420p}
fps=30
have_melt=$(command -v melt >/dev/null 2>&1 && echo 1 || echo 0)

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
total=$(calc "2 * $span + $last")
frames=$(awk "BEGIN { printf \"%d\", (2 * $span + $last) * $fps + 0.5 }")
title_at=$(calc "$total - 3")
before_title=$(awk "BEGIN { printf \"%d\", ($total - 3) * $fps }")
offset=$(calc "$span - 0.5")
# The dissolve's frames: from the offset for one second.
dissolve_from=$(awk "BEGIN { printf \"%d\", ($span - 0.5) * $fps }")
dissolve_to=$((dissolve_from + fps))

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

# Each frame's PSNR of a against b, one "frame dB" line each (identical
# frames: 99), into the file c. With a fourth argument, the title's band
# (the middle 160 rows, where the text lies) is blacked out in both from
# the title's first frame on: glyph edges are the text renderer's own
# (outlines drawn unhinted, where drawtext draws FreeType's hinted
# bitmaps) and not the compositor's colour, which the rest of the frame
# shows.
frame_psnr() { # a b c [band]
  mask=null
  [ $# -gt 3 ] && mask="drawbox=x=0:y=ih/2-80:w=iw:h=160:color=black:t=fill:enable='gte(n,$before_title)'"
  ffmpeg -hide_banner -nostats -loglevel error -i "$1" -i "$2" \
    -lavfi "[0:v]$mask[a];[1:v]$mask[b];[a][b]psnr=stats_file=$3.log" -f null - || true
  sed -n 's/^n:\([0-9]*\) .*psnr_avg:\([0-9.]*\|inf\).*/\1 \2/p' "$3.log" |
    awk '{ print $1 - 1, ($2 == "inf" ? 99 : $2) }' >"$3"
  rm -f "$3.log"
}

# The lowest PSNR of frames first … last − 1 in a frame_psnr file, and its
# frame ("none" when no frame is in it).
lowest() { # file first last
  awk -v a="$2" -v b="$3" '$1 >= a && $1 < b && (m == "" || $2 < m) { m = $2; at = $1 }
    END { if (m == "") print "none"; else printf "%.2f@%d\n", m, at }' "$1"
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
    frame_psnr "$1" "$2" "$1.psnr" band
    [ "$(wc -l <"$1.psnr")" = "$frames" ] || { echo "psnr=frames:$(wc -l <"$1.psnr")"; return; }
    worst=$(lowest "$1.psnr" 0 "$frames")
    awk "BEGIN { exit !(${worst%@*} >= $min_psnr) }" || { echo "psnr=$worst"; return; }
    frame_psnr "$1" "$2" "$1.whole"
  fi
}

tail=""
[ "$ffmpeg_format" = none ] || tail=",format=$ffmpeg_format"

# A timed run whose output fails its check shows "bad:<reason>".
timed() { # output reference command…
  out=$1
  ref=$2
  shift 2
  rm -f "$out" "$out.psnr" "$out.whole"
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

spread() { # values… : "min/median/max" of the numeric ones, or the first non-number
  for v in "$@"; do case $v in [0-9]*) ;; *) echo "$v"; return ;; esac; done
  printf '%s\n' "$@" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

echo "load: $(uptime)"
echo "timeline: ${total} s ($frames frames), clips of $span s, $runs runs each, interleaved"
printf '%-9s %-6s %12s %12s %12s %16s %8s %12s %12s %12s\n' preset cores qor ffmpeg melt qor/ff qor/melt \
  "dissolve dB" "title dB" "whole title"
for preset in $presets; do
  for cores in $cores_list; do
    [ "$cores" = all ] && cores=$all
    cpus=$(echo "$allowed" | head -n "$cores" | paste -sd, -)
    qs=""
    fs=""
    ms=""
    rs=""
    for run in $(seq "$runs"); do
      # The ffmpeg command's render is the reference of the others' checks.
      f=$(timed "$work/ffmpeg.mp4" "" taskset -c "$cpus" ffmpeg -hide_banner -loglevel error -y \
        -i "$work/a.mp4" -i "$work/b.mp4" -i "$work/c.mp4" -filter_complex \
        "[0:v][1:v]xfade=transition=fade:duration=1:offset=$offset[ab];[ab][2:v]concat=n=2:v=1:a=0,$title$tail[v]" \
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
      rs="$rs $(ratio "$q" "$f")"
      echo "  run $run ($preset, $cores cores): qor $q ffmpeg $f melt $m qor/ff $(ratio "$q" "$f")"
    done
    # shellcheck disable=SC2086
    q=$(median $qs)
    # shellcheck disable=SC2086
    f=$(median $fs)
    # shellcheck disable=SC2086
    m=$(median $ms)
    dissolve=none
    titled=none
    whole=none
    if [ -f "$work/qor.mp4.whole" ]; then
      dissolve=$(lowest "$work/qor.mp4.psnr" "$dissolve_from" "$dissolve_to")
      titled=$(lowest "$work/qor.mp4.psnr" "$before_title" "$frames")
      whole=$(lowest "$work/qor.mp4.whole" "$before_title" "$frames")
    fi
    # shellcheck disable=SC2086
    printf '%-9s %-6s %12s %12s %12s %16s %8s %12s %12s %12s\n' "$preset" "$cores" "$q" "$f" "$m" \
      "$(spread $rs)" "$(ratio "$q" "$m")" "$dissolve" "$titled" "$whole"
  done
done
