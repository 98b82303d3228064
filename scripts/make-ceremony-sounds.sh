#!/usr/bin/env bash
# Makes the two sounds of the first-run introduction from synthesised tones:
#   launch-ceremony.mp3     a 4 s swell of an open chord that settles
#   onboarding-ambient.mp3  an 8 s low pad whose ends meet, for looping
# Both are our own work, made by this script alone, and dedicated to the
# public domain (CC0 1.0). Run it again only to change them.
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/UI/Onboarding/sounds"
mkdir -p "$out"
enc=(-ac 1 -ar 44100 -c:a libmp3lame -b:a 64k -map_metadata -1 -y)

ffmpeg -hide_banner -loglevel error \
  -f lavfi -i "aevalsrc='0.22*sin(2*PI*220*t)+0.16*sin(2*PI*277.18*t)+0.14*sin(2*PI*329.63*t)+0.08*sin(2*PI*440*t)*exp(-t)':s=44100:d=4" \
  -af "afade=t=in:d=0.8,afade=t=out:st=1.6:d=2.4,aecho=0.8:0.7:120|240:0.25|0.15,lowpass=f=3000" \
  "${enc[@]}" "$out/launch-ceremony.mp3"

# Every partial completes whole cycles in 8 s and the tremolo is periodic in
# 8 s too, so the end runs into the start without a click.
ffmpeg -hide_banner -loglevel error \
  -f lavfi -i "aevalsrc='(0.2*sin(2*PI*110*t)+0.12*sin(2*PI*165*t)+0.07*sin(2*PI*220*t))*(0.75+0.25*sin(2*PI*t/4))':s=44100:d=8" \
  -af "lowpass=f=1200" \
  "${enc[@]}" "$out/onboarding-ambient.mp3"
