#!/bin/sh
# Starts the standalone application headless (Xvfb) with its audio device replaced by an ALSA "file"
# device that records what the application plays (the device's input is silent). Run twice:
# with the developer test sample switched off the recording must stay silent; switched on, it must
# carry sound, which only the looped test sample can bring. Both runs must quit cleanly on SIGINT.
# Usage: standalone_test_sample.sh <path of the standalone executable>
set -eu

app="$1"
display="$(dirname "$0")/../../scripts/with-virtual-display.sh"   # a display of the run's own
if [ ! -x "$app" ]; then
    echo "no standalone application at $app: skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

mkdir -p "$work/home" "$work/support/Tovren"

# One second of a stereo 440 Hz tone at 44.1 kHz, 16-bit.
python3 - "$work/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(44100)
    frames = bytearray()
    for i in range(44100):
        v = int(12000 * math.sin(2 * math.pi * 440 * i / 44100))
        frames += struct.pack("<hh", v, v)
    out.writeframes(bytes(frames))
PY

# The default ALSA device discards its audio but copies it to a file first; the jack device (which
# ALSA's jack plugin configures for every program) names a card that does not exist, so no probe of
# it reaches a JACK server of the machine's.
cat > "$work/home/.asoundrc" <<ALSA
pcm.!default {
    type file
    slave.pcm "null"
    file "$work/played.raw"
    format "raw"
}
pcm.!jack {
    type hw
    card 99
}
ALSA

cat > "$work/run.sh" <<'RUN'
#!/bin/sh
# Inside Xvfb. $1 app, $2 recording, $3 "sound" or "silence". Waits (bounded) until the recording
# shows sound, or for "silence" until it holds a megabyte without any, then quits with SIGINT.
app="$1"; recording="$2"; expected="$3"
rm -f "$recording"
"$app" &
pid=$!
heard=no
tries=0
while [ $tries -lt 300 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "the application exited early" >&2
        wait "$pid" || true
        exit 1
    fi
    size=0
    [ -f "$recording" ] && size=$(wc -c < "$recording")
    if [ "$size" -gt 0 ] && [ "$(tr -d '\000' < "$recording" | head -c 1 | wc -c)" -eq 1 ]; then
        heard=yes
        break
    fi
    [ "$expected" = silence ] && [ "$size" -ge 1048576 ] && break
    tries=$((tries + 1))
    sleep 0.1
done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
result=0
if [ "$expected" = sound ] && [ $heard = no ]; then
    echo "no sound was recorded within 30 s ($size bytes recorded)" >&2; result=1
elif [ "$expected" = silence ] && { [ $heard = yes ] || [ "$size" -lt 1048576 ]; }; then
    echo "expected a megabyte of silence: heard=$heard, $size bytes recorded" >&2; result=1
fi
[ $status -eq 0 ] || { echo "the application quit with status $status" >&2; result=1; }
exit $result
RUN
chmod +x "$work/run.sh"

run ()   # $1: the feature's value, $2: what the recording must show
{
    cat > "$work/support/Tovren/global.settings" <<XML
<GLOBAL_INFO DEV_FEATURES_MODE="1" STANDALONE_TEST_SAMPLE_PATH_ID="$work/tone.wav">
  <DEV_FEATURES_VALUE_TREE PLAY_STANDALONE_TEST_SAMPLE="$1"/>
</GLOBAL_INFO>
XML
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$work/home" QUORVEL_SUPPORT_DIR="$work/support" \
        bash "$display" "$work/run.sh" "$app" "$work/played.raw" "$2"
}

run 0 silence
run 1 sound
echo "standalone test sample: silent when off, plays when on, quits cleanly"
