#!/bin/sh
# The benchmark timeline exported side by side by our pipeline
# (ExportBench), the ffmpeg command and melt, at x264 presets medium and
# veryfast, on 2, 4 and 8 processors and on all of them (each count
# larger than the processors given is left out). Clips last SPAN seconds
# (default 25: long enough that a reader whose time budget ran over a
# whole clip would show; see bench/support/ExportTimeline.h for the cut).
# The tools run interleaved, RUNS times each (default 3), and every output
# is checked before its time counts: its frame count and duration, no
# black stretch (the timeline holds none), and, for ours and melt's, the
# PSNR against the ffmpeg command's render frame by frame, the dissolve's
# and the title's frames among them (every frame at least MIN_PSNR dB,
# default 40; the title frames outside the text's band, see frame_psnr). A
# run whose output fails shows "bad" and its reason instead of a time.
# Every tool runs under /usr/bin/time the same way, which gives its peak
# resident memory (the largest of the process and its children).
# Prints the load before each run and each run's times, peaks and ratios
# (ours and the ffmpeg command's are timed back to back), then the median
# wall times and peaks, the ratios ours / ffmpeg of time and of peak (min /
# median / max of the runs' ratios; goal: at most 1 in every run) and ours /
# melt (of the medians), and for our last run the lowest PSNR of the
# dissolve's frames, of the title frames outside the band and of the whole
# title frames ("dB@frame").
#
# The ffmpeg command ends its graph in FFMPEG_FORMAT (default yuv420p, the
# 4:2:0 pictures we write): left to itself its graph hands x264 4:4:4
# pictures ("High 4:4:4 Predictive"), twice the chroma to encode, and the
# pairing would not be of the same work. FFMPEG_FORMAT=none times that.
#
#   [SPAN=25] [RUNS=3] [PRESETS="medium veryfast"] [CORES="2 4 8 all"] \
#     bench/ExportBench.sh <build dir with bench/ExportBench> [work dir]
#
# With MEMORY=<source>, the export's memory beside the ffmpeg command doing
# the same work follows (PRESETS="" leaves the timeline out): at each core
# count, RUNS interleaved rounds of the command, then `ExportBench memory`
# making EXPORTS (default 3) exports in one process, each of
# MEMORY_SECONDS (default 10) of the source from MEMORY_FROM (default 1800)
# on (each round from a later place; MEMORY_ADVANCE=0: every round from
# there, for a short source), at MEMORY_LINES (1080 or 720, default 1080),
# x264 medium. The command scales the same stretch to the same size
# (MEMORY_TONEMAP=1: through a tone map to BT.709, for a PQ source) and
# writes x264 medium at CRF 16 with AAC at 256 kb/s, as the export does. Prints each round's peaks: the
# command's, our first export's (the one after a start), the largest of
# our later ones, and the resident memory after each of ours.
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
presets=${PRESETS-medium veryfast}
cores_list=${CORES:-2 4 8 all}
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
if [ -n "$presets" ]; then
  make_clip a.mp4 testsrc "$(calc "$span + 0.5")"
  make_clip b.mp4 testsrc2 "$(calc "$span + 0.5")"
  make_clip c.mp4 smptehdbars "$last"
fi

# The same centred white title over the last 3 s in every tool.
title="drawtext=text='The benchmark':fontsize=96:fontcolor=white:x=(w-tw)/2:y=(h-th)/2"
title="$title:enable='between(t,$title_at,$total)'"

# The peak resident memory of the last command run by seconds(), MB (10^6
# bytes, as ExportBench prints).
peak_mb() { awk '{ printf "%.0f", $1 * 1024 / 1e6 }' "$work/last.rss"; }

seconds() { # command… : wall seconds, or "failed"; its output in last.out, peak in last.rss
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/last.rss" "$@" >"$work/last.out" 2>"$work/last.err" ||
    { echo "failed"; return 0; }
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

# A timed run prints "<seconds> <peak MB>"; one whose output fails its
# check shows "bad:<reason> -" instead.
timed() { # output reference command…
  out=$1
  ref=$2
  shift 2
  rm -f "$out" "$out.psnr" "$out.whole"
  t=$(seconds "$@")
  [ "$t" = failed ] && { echo "failed -"; return; }
  p=$(peak_mb)
  if [ -n "$ref" ]; then why=$(check "$out" "$ref"); else why=$(check "$out"); fi
  [ -z "$why" ] && echo "$t $p" || echo "bad:$why -"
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

load() { cut -d' ' -f1 /proc/loadavg; }

echo "load: $(uptime)"
if [ -n "$presets" ]; then
  echo "timeline: ${total} s ($frames frames), clips of $span s, $runs runs each, interleaved"
  printf '%-9s %-6s %9s %9s %9s %9s %9s %16s %16s %8s %12s %12s %12s\n' preset cores qor ffmpeg \
    melt "qor MB" "ff MB" qor/ff "qor/ff MB" qor/melt "dissolve dB" "title dB" "whole title"
fi
for preset in $presets; do
  for cores in $cores_list; do
    [ "$cores" = all ] && cores=$all
    [ "$cores" -le "$all" ] || { echo "  ($cores cores: only $all given)"; continue; }
    cpus=$(echo "$allowed" | head -n "$cores" | paste -sd, -)
    qs=""
    fs=""
    ms=""
    qps=""
    fps_=""
    rs=""
    rps=""
    for run in $(seq "$runs"); do
      before=$(load)
      # The ffmpeg command's render is the reference of the others' checks.
      # shellcheck disable=SC2046
      set -- $(timed "$work/ffmpeg.mp4" "" taskset -c "$cpus" ffmpeg -hide_banner -loglevel error -y \
        -i "$work/a.mp4" -i "$work/b.mp4" -i "$work/c.mp4" -filter_complex \
        "[0:v][1:v]xfade=transition=fade:duration=1:offset=$offset[ab];[ab][2:v]concat=n=2:v=1:a=0,$title$tail[v]" \
        -map "[v]" -c:v libx264 -preset "$preset" -crf 16 "$work/ffmpeg.mp4")
      f=$1
      fp=$2
      cp "$work/ffmpeg.mp4" "$work/reference.mp4" 2>/dev/null || true
      # shellcheck disable=SC2046
      set -- $(timed "$work/qor.mp4" "$work/reference.mp4" taskset -c "$cpus" "$bench" \
        "$work/a.mp4" "$work/b.mp4" "$work/c.mp4" "$preset" "$work/qor.mp4" "$span" "$last")
      q=$1
      qp=$2
      m=-
      if [ "$have_melt" = 1 ]; then
        # shellcheck disable=SC2046
        set -- $(timed "$work/melt.mp4" "$work/reference.mp4" taskset -c "$cpus" melt -quiet \
          "$work/a.mp4" "$work/b.mp4" -mix "$fps" -mixer luma "$work/c.mp4" \
          -filter dynamictext:"The benchmark" in="$(awk "BEGIN { print $title_at * $fps }")" \
          out="$((frames - 1))" halign=centre valign=middle size=96 fgcolour=white \
          -consumer "avformat:$work/melt.mp4" vcodec=libx264 preset="$preset" crf=16 an=1 \
          real_time=-"$cores" threads=0)
        m=$1
      fi
      qs="$qs $q"
      fs="$fs $f"
      ms="$ms $m"
      qps="$qps $qp"
      fps_="$fps_ $fp"
      rs="$rs $(ratio "$q" "$f")"
      rps="$rps $(ratio "$qp" "$fp")"
      echo "  run $run ($preset, $cores cores, load $before-$(load)): qor $q s $qp MB," \
        "ffmpeg $f s $fp MB, melt $m, qor/ff $(ratio "$q" "$f") time $(ratio "$qp" "$fp") peak"
    done
    # shellcheck disable=SC2086
    q=$(median $qs)
    # shellcheck disable=SC2086
    f=$(median $fs)
    # shellcheck disable=SC2086
    m=$(median $ms)
    # shellcheck disable=SC2086
    qp=$(median $qps)
    # shellcheck disable=SC2086
    fp=$(median $fps_)
    dissolve=none
    titled=none
    whole=none
    if [ -f "$work/qor.mp4.whole" ]; then
      dissolve=$(lowest "$work/qor.mp4.psnr" "$dissolve_from" "$dissolve_to")
      titled=$(lowest "$work/qor.mp4.psnr" "$before_title" "$frames")
      whole=$(lowest "$work/qor.mp4.whole" "$before_title" "$frames")
    fi
    # shellcheck disable=SC2086
    printf '%-9s %-6s %9s %9s %9s %9s %9s %16s %16s %8s %12s %12s %12s\n' "$preset" "$cores" \
      "$q" "$f" "$m" "$qp" "$fp" "$(spread $rs)" "$(spread $rps)" "$(ratio "$q" "$m")" \
      "$dissolve" "$titled" "$whole"
  done
done

if [ -n "${MEMORY:-}" ]; then
  source=$MEMORY
  exports=${EXPORTS:-3}
  mem_seconds=${MEMORY_SECONDS:-10}
  mem_from=${MEMORY_FROM:-1800}
  mem_lines=${MEMORY_LINES:-1080}
  [ "$mem_lines" = 720 ] && size=1280:720 || size=1920:1080
  graph="scale=$size,format=yuv420p"
  [ "${MEMORY_TONEMAP:-0}" = 1 ] && graph="zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable,zscale=s=$(echo "$size" | tr : x):t=bt709:m=bt709:r=tv,format=yuv420p"
  mem_frames=$(awk "BEGIN { printf \"%d\", $mem_seconds * $fps + 0.5 }")
  echo "memory: $exports exports of $mem_seconds s of $source at ${mem_lines}p, $runs rounds each"
  for cores in $cores_list; do
    [ "$cores" = all ] && cores=$all
    [ "$cores" -le "$all" ] || { echo "  ($cores cores: only $all given)"; continue; }
    cpus=$(echo "$allowed" | head -n "$cores" | paste -sd, -)
    for run in $(seq "$runs"); do
      before=$(load)
      at=$mem_from
      [ "${MEMORY_ADVANCE:-1}" = 1 ] && at=$(calc "$mem_from + ($run - 1) * $exports * $mem_seconds")
      rm -f "$work/peer.mp4"
      t=$(seconds taskset -c "$cpus" ffmpeg -hide_banner -loglevel error -y -ss "$at" -t "$mem_seconds" \
        -i "$source" -vf "$graph" -r "$fps" -frames:v "$mem_frames" -c:v libx264 -preset medium -crf 16 -c:a aac -b:a 256k \
        "$work/peer.mp4")
      fp=-
      if [ "$t" != failed ]; then
        n=$(ffprobe -v error -select_streams v:0 -count_packets \
          -show_entries stream=nb_read_packets -of csv=p=0 "$work/peer.mp4" 2>/dev/null || echo 0)
        if [ "$n" = "$mem_frames" ]; then fp=$(peak_mb); else t="bad:frames=$n"; fi
      fi
      q=$(seconds taskset -c "$cpus" "$bench" memory "$source" "$work/ours.mp4" "$exports" \
        "$mem_seconds" "$at" "$mem_lines")
      qp=-
      if [ "$q" = failed ]; then
        q="failed:$(tail -1 "$work/last.err")"
      else
        qp=$(peak_mb)
      fi
      # Our first export's peak (the one after a start) and the largest of
      # the later ones.
      first=$(sed -n 's/^export 1: peak \([0-9]*\) MB.*/\1/p' "$work/last.out")
      later=$(sed -n 's/^export [0-9]*: peak \([0-9]*\) MB.*/\1/p' "$work/last.out" |
        sed 1d | sort -n | tail -1)
      echo "  round $run ($cores cores, load $before-$(load)): ffmpeg $t s peak $fp MB;" \
        "qor $q s peak $qp MB (first ${first:--}, later ${later:--}), qor/ff $(ratio "$qp" "$fp")"
      sed -n 's/^export/    export/p' "$work/last.out"
    done
  done
fi
