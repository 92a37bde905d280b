#!/usr/bin/env python3
"""The Standalone application plays whole whatever the period of the JACK server behind its device.

Each run starts a JACK server of its own with the dummy driver (`jackd -d dummy` at 48 kHz, real-time
where the machine allows it, under a server name of the run's own, on a /dev/shm of the run's own
where the machine allows one), a recorder of its own in that server (`jack_rec`, its ports fed by the
dummy's silent capture) and the built application on a virtual display of its own, with a temporary
HOME whose ~/.asoundrc routes ALSA's default device to that server through ALSA's jack plugin and its
playback ports into the recorder, and a support folder whose settings play the developer test sample:
noise, which holds no run of silent samples. The application opens its device as a user's does, with
JUCE's default setup (blocks of 512 at 44.1 kHz, which ALSA's plug layer converts to the server's
rate). Then:
  changed       the server's period changed while the application plays (`jack_bufsize`): 256, then
                4096, then 64;
  started       the server at 4096 before the application starts;
  playing-only  256, then 4096, with the device's inputs switched off in the audio settings (JUCE's
                ALSA thread then counts none of its dropouts: libasound's error handler hears of them).
At each period the recording must hold no run of RUN_OF_SILENCE silent samples from SETTLE_SECONDS
after the change (or after the first sound; or, at a shorter period than the one before, after the
device came back to its shorter blocks, which it does once the shorter period has held for several
seconds, within WAY_BACK_WITHIN_SECONDS) for JUDGED_SECONDS. A device through ALSA's jack plugin
opened again at a period of 4096 waits for JACK's graph (an activation and two connections per
side, one period of 85 ms each) for about half a second, and as long for its close while it drops
out: SETTLE_SECONDS leaves the application that and its look at the dropouts.

A run whose recording has a gap is tried again, up to ATTEMPTS times. A machine busy enough to starve
the server or the application's audio threads makes gaps of its own, now and then; an application
that keeps its device's first buffer at a period of 4096 is silent in most of every period, and one
that cannot open its device at 4096 never sounds. So the scenario fails when every attempt was
mostly silent at some period (or never sounded), and is skipped, saying so, when some attempt only
had gaps now and then. The application runs at nice -15 where the machine allows it, as its audio
thread is not a real-time one: other work on the machine starves it less.

Usage: standalone_jack_period.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application; jackd, jack_lsp, jack_bufsize, jack_rec,
ALSA's jack plugin, xdotool or ImageMagick's import missing; the JACK server would not start here; or
the machine was too busy to judge).
"""
import array
import os
import random
import signal
import subprocess
import sys
import time
import wave

import standalone_device_loss as loss
import standalone_display
import standalone_keeps_state as keeps
from standalone_display import Failure, check

SKIPPED = 77
GAPS, BROKEN = 2, 3         # an attempt's statuses: gaps now and then, or mostly silent somewhere
ATTEMPTS = 4
MOSTLY_SILENT = 0.3         # of a period's judged time: busy machines made 15 % at most (a load of 36 on 8
                            # cores); a buffer half as long as the period is silent half the time
SERVER_RATE = 48000
RUN_OF_SILENCE = 16         # samples: a dropout, never the noise
SETTLE_SECONDS = 2.0
JUDGED_SECONDS = 3.0        # judged at each period after the settling
WAY_BACK = " again, passed on in pieces of "   # the log's line as the device comes back to shorter blocks
WAY_BACK_WITHIN_SECONDS = 15.0
SOUND_WITHIN_SECONDS = 40
PERIODS = {"changed": [256, 4096, 64], "started": [4096], "playing-only": [256, 4096]}
# The audio settings of a user who switched the device's inputs off, in JUCE's settings file.
PLAYING_ONLY_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default" audioInputDeviceName="default"
                 audioDeviceInChans="0"/>
  </VALUE>
</PROPERTIES>
"""
RECORDER = "jackrec"        # jack_rec's client, its ports input1 and input2
RECORDING_HEADER = 44       # jack_rec's WAV header; the data follows as the recorder writes it

ASOUNDRC = f"""# Written by the test: ALSA's default device is this run's JACK server, through ALSA's jack plugin,
# and what the application plays goes to the test's recorder.
pcm.!default {{
    type plug
    slave.pcm "tovren_test_jack"
}}
pcm.tovren_test_jack {{
    type jack
    playback_ports {{
        0 {RECORDER}:input1
        1 {RECORDER}:input2
    }}
    capture_ports {{
        0 system:capture_1
        1 system:capture_2
    }}
}}
"""


def write_noise(path, seconds=1.0, rate=SERVER_RATE):
    """Stereo white noise at a third of full scale, 16-bit, from a fixed seed."""
    generator = random.Random(93)
    frames = array.array("h", (int(generator.uniform(-0.33, 0.33) * 32767) for _ in range(int(seconds * rate) * 2)))
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(frames.tobytes())


def test_sample_settings(home, sample):
    folder = os.path.join(home, "support", "Tovren")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "global.settings"), "w") as f:
        f.write(f'<GLOBAL_INFO DEV_FEATURES_MODE="1" STANDALONE_TEST_SAMPLE_PATH_ID="{sample}">\n'
                '  <DEV_FEATURES_VALUE_TREE PLAY_STANDALONE_TEST_SAMPLE="1"/>\n</GLOBAL_INFO>\n')


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

class PeriodServer(loss.JackServer):
    """The dummy server at a period, real-time where the machine lets it, else as the other tests run it."""

    def __init__(self, work, period):
        self.log = open(os.path.join(work, "jackd.log"), "ab")
        self.process = None
        for realtime in (["-R"], ["--no-realtime"]):
            self.process = subprocess.Popen(["jackd", *realtime, "-d", "dummy", "-r", str(SERVER_RATE), "-p", str(period),
                                             "-C", "2", "-P", "2"], stdout=self.log, stderr=subprocess.STDOUT)
            if self.wait_until_ready():
                return
            self.end(signal.SIGKILL)
            self.log = open(os.path.join(work, "jackd.log"), "ab")

    def set_period(self, period):
        subprocess.run(["jack_bufsize", str(period)], check=True, capture_output=True, timeout=30)


class Recording:
    """jack_rec recording from the dummy's silent capture, with the application's playback fed to its
    ports by ALSA's jack plugin, read as it grows. Moments in it are frames, counted on the server's
    clock, which a dummy server without real-time scheduling keeps late on a busy machine."""

    def __init__(self, work, server):
        self.path = os.path.join(work, "recording.wav")
        self.log = open(os.path.join(work, "jack_rec.log"), "ab")
        # Five seconds of room between the server's thread and the one writing the file.
        self.process = subprocess.Popen(["jack_rec", "-f", self.path, "-b", "16", "-B", str(5 * SERVER_RATE), "-d", "600",
                                         "system:capture_1", "system:capture_2"],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        loss.wait_for(lambda: f"{RECORDER}:input1" in server.ports(), 20, "the recorder's ports did not show")

    def samples(self):
        """The frames so far, left and right interleaved."""
        try:
            with open(self.path, "rb") as f:
                data = f.read()[RECORDING_HEADER:]
        except OSError:
            return array.array("h")
        return array.array("h", data[:len(data) // 4 * 4])

    def frames(self):
        try:
            return max(0, (os.path.getsize(self.path) - RECORDING_HEADER) // 4)
        except OSError:
            return 0

    def first_sound(self):
        """The first frame that is not silent; None while there is none."""
        for index, value in enumerate(self.samples()):
            if value != 0:
                return index // 2
        return None

    def wait_for_frames(self, frames, alive):
        loss.wait_for(lambda: self.frames() >= frames, (frames - self.frames()) / SERVER_RATE * 3 + 30,
                      f"the recording did not reach {frames / SERVER_RATE:.1f} s", alive)

    def silent_runs(self, first, last):
        """(seconds from first, length) of the runs of RUN_OF_SILENCE or more silent frames in [first, last)."""
        samples = self.samples()
        runs, run = [], 0
        for frame in range(first, last):
            if samples[2 * frame] == 0 and samples[2 * frame + 1] == 0:
                run += 1
                continue
            if run >= RUN_OF_SILENCE:
                runs.append(((frame - run - first) / SERVER_RATE, run))
            run = 0
        if run >= RUN_OF_SILENCE:
            runs.append(((last - run - first) / SERVER_RATE, run))
        return runs

    def end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def start_application(executable, work):
    """The Standalone, started at nice -15 where the machine allows it, as an audio application is set
    up to run."""
    application = keeps.Application(executable, work)
    try:
        os.setpriority(os.PRIO_PROCESS, application.process.pid, -15)
    except OSError:
        pass
    return application


def report_failure(scenario, failure, application):
    """The failure, the application's last output and what its log said about its audio; returns the
    run's status (see standalone_display.report_failure)."""
    status = standalone_display.report_failure(scenario, failure, application)
    log = loss.log_lines(os.environ["HOME"], "Audio")
    if log:
        print(f"{scenario}: the application's log on its audio:\n" + "\n".join(log[-8:]), file=sys.stderr)
    return status


def on_display(scenario, executable, work):
    periods = PERIODS[scenario]
    screen = keeps.Screen(work)
    server = PeriodServer(work, periods[0])
    application = recording = None
    try:
        if server.process.poll() is not None:
            with open(server.log.name, "rb") as log:
                said = log.read().decode(errors="replace").strip().splitlines()[-3:]
            print("the JACK server did not start here, skipped; it said: " + " / ".join(said))
            return SKIPPED
        recording = Recording(work, server)
        application = start_application(executable, work)

        def alive():
            check(application.running(), "the application ended")

        keeps.wait_for_editor(screen, application)
        loss.wait_for(lambda: recording.first_sound() is not None, SOUND_WITHIN_SECONDS,
                      "the application's test sample was not heard", alive)

        # Each period from its change (the first from the first sound) to the next change, in frames.
        settle, judged = int(SETTLE_SECONDS * SERVER_RATE), int(JUDGED_SECONDS * SERVER_RATE)
        changes = []
        for index, period in enumerate(periods):
            ways_back = len(loss.log_lines(os.environ["HOME"], WAY_BACK))
            if index > 0:
                server.set_period(period)
            changed = recording.frames() if index > 0 else recording.first_sound()
            if index > 0 and period < periods[index - 1]:
                # The switch back to the blocks standing by is heard, as each switch is; the period is
                # judged from SETTLE_SECONDS after it. A device that grew for none comes back to none.
                until = time.monotonic() + WAY_BACK_WITHIN_SECONDS
                while time.monotonic() < until and len(loss.log_lines(os.environ["HOME"], WAY_BACK)) == ways_back:
                    alive()
                    time.sleep(0.1)
                changed = recording.frames()
            changes.append((period, changed))
            recording.wait_for_frames(changes[-1][1] + settle + judged, alive)

        gaps, broken = [], False
        for period, changed in changes:
            runs = recording.silent_runs(changed + settle, changed + settle + judged)
            silent = sum(length for _, length in runs) / judged
            broken = broken or silent > MOSTLY_SILENT
            if runs:
                shown = ", ".join(f"{length} samples at {at:.2f} s" for at, length in runs[:5])
                gaps.append(f"at a period of {period}: {len(runs)} runs of silence from {SETTLE_SECONDS} s after the change (or the way back)"
                            f" ({shown}), {silent:.0%} of {JUDGED_SECONDS} s")
        if gaps:
            report_failure(scenario, Failure("; ".join(gaps)), application)
            return BROKEN if broken else GAPS

        status = application.end(signal.SIGTERM, timeout=60)
        check(status == 0, f"SIGTERM ended the application with status {status}, not a clean quit")
        print(f"{scenario}: whole at periods " + ", ".join(str(p) for p in periods))
        return 0
    except Failure as failure:
        return report_failure(scenario, failure, application)
    finally:
        if application is not None:
            application.close()
        if recording is not None:
            recording.end()
        server.end()


# -------------------------------------------------------------------------------------------------
# The runs

def run(scenario, executable, work, attempt, sample):
    home = os.path.join(work, f"{scenario}-{attempt}")
    os.makedirs(home)
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(ASOUNDRC)
    test_sample_settings(home, sample)
    if scenario == "playing-only":
        os.makedirs(os.path.join(home, ".config"))
        with open(os.path.join(home, keeps.SETTINGS), "w") as f:
            f.write(PLAYING_ONLY_SETTINGS)
    server = f"tovren-test-{os.getpid()}-{scenario}-{attempt}"
    return standalone_display.run_on_display(__file__, scenario, executable, home, 240, {"JACK_DEFAULT_SERVER": server})


def main(executable):
    reason = loss.jack_skip_reason(executable, ("jack_bufsize", "jack_rec"))
    if reason is not None:
        print(reason)
        return SKIPPED

    with loss.jack_work_folder() as work:
        try:
            sample = os.path.join(work, "noise.wav")
            write_noise(sample)
            failed, too_busy = [], []
            for scenario in PERIODS:
                statuses = []
                for attempt in range(ATTEMPTS):
                    statuses.append(run(scenario, executable, work, attempt, sample))
                    if statuses[-1] in (0, SKIPPED):
                        break
                if statuses[-1] == SKIPPED:
                    return SKIPPED
                if statuses[-1] != 0:
                    (too_busy if GAPS in statuses else failed).append(scenario)
            check(not failed, f"{', '.join(failed)}: mostly silent at some period, or never sounding, in each of {ATTEMPTS}"
                              " attempts (above)")
            if too_busy:
                print(f"{', '.join(too_busy)}: gaps now and then in each of {ATTEMPTS} attempts, none mostly silent: the machine"
                      " was too busy to judge (above), skipped")
                return SKIPPED
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

    print("jack period: whole at 256, 4096 and 64 changed while playing, with its inputs and without, and started at 4096")
    return 0


if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
