#!/usr/bin/env bash
# Seeds for tovren_fuzz_samples: short real files of every format the sample readers take, made by sox
# (scripts/install-deps.sh installs it with its MP3 writer), each behind the target's selector byte.
# Usage: tests/fuzz/seeds/samples.sh <output folder>
set -euo pipefail

out="${1:?usage: $0 <output folder>}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Selector bytes: the format manager's registration order (see tests/fuzz/TovrenSampleFuzzer.cpp).
wav=0 aiff=1 flac=2 ogg=3 mp3=4 scrambledWav=5 scrambledMp3=6

# seed <selector> <name> <sox output options...>: 50 ms of two tones, one per channel of the first two.
seed() {
    local selector="$1" name="$2"
    shift 2
    sox -D -n "$@" "$work/$name" synth 0.05 sine 300 sine 500 gain -3
    { printf "\\$(printf '%03o' "$selector")"; cat "$work/$name"; } > "$out/sample-$name"
}

seed "$wav" pcm16.wav -r 44100 -c 2 -b 16
seed "$wav" u8.wav -r 22050 -c 1 -b 8 -e unsigned-integer
seed "$wav" pcm24x4.wav -r 48000 -c 4 -b 24
seed "$wav" int32.wav -r 48000 -c 2 -b 32 -e signed-integer
seed "$wav" float.wav -r 96000 -c 2 -b 32 -e floating-point
seed "$aiff" pcm16.aiff -r 44100 -c 2 -b 16
seed "$aiff" s8.aiff -r 22050 -c 1 -b 8
seed "$aiff" float.aifc -r 48000 -c 2 -b 32 -e floating-point
seed "$flac" pcm16.flac -r 44100 -c 2 -b 16
seed "$flac" pcm24.flac -r 96000 -c 1 -b 24
seed "$ogg" stereo.ogg -r 44100 -c 2
seed "$ogg" mono.ogg -r 22050 -c 1
# Chained Ogg files, streams one after the other as cat joins them: two links of one layout, read whole,
# and links of another rate and channel count, refused once every link is known.
sox -D -n -r 44100 -c 2 "$work/higher.ogg" synth 0.05 sine 700 sine 900 gain -3
{ printf "\\$(printf '%03o' "$ogg")"; cat "$work/stereo.ogg" "$work/higher.ogg"; } > "$out/sample-chained.ogg"
{ printf "\\$(printf '%03o' "$ogg")"; cat "$work/stereo.ogg" "$work/mono.ogg"; } > "$out/sample-chained-mixed.ogg"
seed "$mp3" cbr.mp3 -r 44100 -c 2 -C 128
seed "$mp3" vbr.mp3 -r 48000 -c 2 -C -4.2
seed "$mp3" mono.mp3 -r 32000 -c 1 -C 64
seed "$mp3" lsf.mp3 -r 22050 -c 2 -C 48

# The scrambled kinds take the plain bytes: the target scrambles them.
{ printf "\\$(printf '%03o' "$scrambledWav")"; cat "$work/pcm16.wav"; } > "$out/sample-scrambled-pcm16.wav"
{ printf "\\$(printf '%03o' "$scrambledMp3")"; cat "$work/cbr.mp3"; } > "$out/sample-scrambled-cbr.mp3"
