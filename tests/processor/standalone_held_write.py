#!/usr/bin/env python3
"""The Standalone application plays on, and quits cleanly, when a write of the device a reopening
replaces is held up longer than JUCE's stop time-out.

Each run plays the developer test sample (noise) into a JACK server of its own at 48 kHz, period 256,
through ALSA's jack plugin into a recorder of the test's own, as standalone_jack_period.py does
(JUCE's default setup: blocks of 512 at 44.1 kHz), with a hold preloaded into the application
(alsa_write_hold.c, built here by cc) that holds the next write of the device a reopening replaces
for HOLD_SECONDS. The server's period is then raised to 4096: the device keeps dropping out, and the
application opens another with larger blocks while the old one plays on, then lets the old one go.
JUCE 7.0.5's ALSA device, closed while its thread sits in a write, closes its PCMs under the thread
and cancels it after 6.4 s, and the forced unwind aborts the process ("!! killing thread by force !!",
"FATAL: exception not rethrown"). Two scenarios, as the hold's replaced write is chosen:
  as it writes on   once the replacement has written for the first time: the old device's thread
                    goes on to its next write unless the application asked it to end first (the code
                    before closed the device after its next block, as that write was held, and
                    aborted in each run);
  from the opening  as the replacement is prepared, which waits until the old device's write is held:
                    it sits in the write as the application lets the device go, and must be left to
                    end by itself, never cancelled, and its device closed once it has: its client
                    leaves the server within CLIENT_GONE_WITHIN_SECONDS of the write's release.
In each: the replacement is chosen within CHOSEN_WITHIN_SECONDS of the change, and the log says the
device now runs with larger blocks; the application runs through the held write (or as long, from the
replacement's start, where nothing was held) and RUNS_ON_SECONDS more, and its sound reaches the
recorder for at least SOUNDING of that time from the replacement's start (the new device plays);
SIGTERM ends it within 10 s with exit status 0.

Usage: standalone_held_write.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application; jackd, jack_lsp, jack_bufsize, jack_rec,
ALSA's jack plugin, cc, xdotool or ImageMagick's import missing; or the JACK server would not start
here).
"""
import os
import sys
import time

import standalone_device_loss as loss
import standalone_display
import standalone_jack_period as period
import standalone_keeps_state as keeps
from standalone_display import Failure, check

SCENARIOS = {"as it writes on": "first-write", "from the opening": "prepare"}
SKIPPED = 77
HOLD_SECONDS = 10.0         # JUCE 7.0.5's close cancels its thread after 0.4 + 6 s
CHOSEN_WITHIN_SECONDS = 30.0
RUNS_ON_SECONDS = 3.0
CLIENT_GONE_WITHIN_SECONDS = 3.0
SOUNDING = 0.5              # a reopening at a period of 4096 costs about two seconds of broken audio
HOLD = "alsa_write_hold.so"
CHOSEN_LINE = "alsa write hold: the replacement of a PCM that plays started"
HELD_LINE = "alsa write hold: a write of the replaced PCM held"
RELEASED_LINE = "alsa write hold: released"
REOPENED = "now with blocks of"


def output_has(application, line):
    with open(application.log_path, "rb") as log:
        return line in log.read().decode(errors="replace")


def playback_clients(server, pid):
    """The application's JACK clients that play (ALSA's jack plugin names them after its process)."""
    return {port.split(":")[0] for port in server.ports() if f".{pid}." in port.split(":")[0] and ":out" in port}


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

def on_display(scenario, executable, work):
    home = os.environ["HOME"]
    screen = keeps.Screen(work)
    server = period.PeriodServer(work, 256)
    application = recording = None
    try:
        if server.process.poll() is not None:
            print("the JACK server did not start here, skipped")
            return SKIPPED
        recording = period.Recording(work, server)
        application = keeps.Application(executable, work, {"LD_PRELOAD": os.path.join(os.path.dirname(work), HOLD),
                                                           "ALSA_WRITE_HOLD_SECONDS": str(HOLD_SECONDS),
                                                           "ALSA_WRITE_HOLD_FROM": SCENARIOS[scenario]})
        pid = application.process.pid

        def alive():
            check(application.running(), f"the application ended (status {application.process.poll()})")

        keeps.wait_for_editor(screen, application)
        loss.wait_for(lambda: recording.first_sound() is not None, period.SOUND_WITHIN_SECONDS,
                      "the application's test sample was not heard", alive)

        server.set_period(4096)
        loss.wait_for(lambda: output_has(application, CHOSEN_LINE), CHOSEN_WITHIN_SECONDS,
                      "no replacement of the playing device started (no reopening came)", alive)
        chosen, chosen_at = time.monotonic(), recording.frames()
        if SCENARIOS[scenario] == "prepare":
            loss.wait_for(lambda: len(playback_clients(server, pid)) >= 2, 10, "the replacement's client and the replaced"
                          " device's did not both show in the server while the write was held", alive)

        def alive_since():
            check(application.running(), f"the application ended {time.monotonic() - chosen:.1f} s after the replacement"
                                         f" started (status {application.process.poll()})")

        # Held, the write ends HOLD_SECONDS after the replacement started, at the latest.
        loss.wait_for(lambda: time.monotonic() >= chosen + HOLD_SECONDS, HOLD_SECONDS + 1, "the clock did not move",
                      alive_since)
        held = output_has(application, HELD_LINE)
        if held:
            loss.wait_for(lambda: output_has(application, RELEASED_LINE), 10, "the held write was not released", alive_since)
        check(held or SCENARIOS[scenario] != "prepare", "the replaced device's write was not held")
        released = time.monotonic()
        clients = ""
        if SCENARIOS[scenario] == "prepare":
            loss.wait_for(lambda: len(playback_clients(server, pid)) <= 1, CLIENT_GONE_WITHIN_SECONDS,
                          "the replaced device's client did not leave the server once its held write had returned "
                          f"(the application's: {', '.join(sorted(playback_clients(server, pid)))})", alive_since)
            clients = f", its client gone {time.monotonic() - released:.2f} s after the release"
        loss.wait_for(lambda: time.monotonic() >= released + RUNS_ON_SECONDS, RUNS_ON_SECONDS + 1, "the clock did not move",
                      alive_since)
        check(loss.log_lines(home, REOPENED), "the log does not say the device was opened again with larger blocks")

        judged = int(HOLD_SECONDS * period.SERVER_RATE)
        recording.wait_for_frames(chosen_at + judged, alive_since)
        silent = sum(length for _, length in recording.silent_runs(chosen_at, chosen_at + judged)) / judged
        check(1.0 - silent >= SOUNDING, f"the recorder heard the application for {1.0 - silent:.0%} of the {HOLD_SECONDS:.0f} s"
                                        " from the replacement's start: the new device did not play")

        took = loss.end_cleanly(application)
        print(f"{scenario}: " + ("a write held" if held else "nothing held: the replaced device wrote no more")
              + f"{clients}; sounding {1.0 - silent:.0%} of the {HOLD_SECONDS:.0f} s from the replacement's start; ended with"
              f" status 0 {took:.2f} s after SIGTERM")
        return 0
    except Failure as failure:
        return period.report_failure(scenario, failure, application)
    finally:
        if application is not None:
            application.close()
        if recording is not None:
            recording.end()
        server.end()


# -------------------------------------------------------------------------------------------------
# The runs

def main(executable):
    reason = loss.jack_skip_reason(executable, ("jack_bufsize", "jack_rec", "cc"))
    if reason is not None:
        print(reason)
        return SKIPPED

    with loss.jack_work_folder() as work:
        try:
            loss.build_preload("alsa_write_hold.c", work, HOLD)
            sample = os.path.join(work, "noise.wav")
            period.write_noise(sample)
            failed = []
            for index, scenario in enumerate(SCENARIOS):
                home = loss.home_with_asoundrc(work, f"held-{index}", period.ASOUNDRC)
                period.test_sample_settings(home, sample)
                server = f"tovren-test-{os.getpid()}-held-{index}"
                status = standalone_display.run_on_display(__file__, scenario, executable, home, 240,
                                                           {"JACK_DEFAULT_SERVER": server})
                if status == SKIPPED:
                    return SKIPPED
                if status != 0:
                    failed.append(scenario)
            check(not failed, f"{', '.join(failed)}: failed (above)")
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

    print(f"held write: the application played on through a {HOLD_SECONDS:.0f} s write held up in the device a reopening"
          " replaced, held as it wrote on and from the replacement's opening, let the held device's client go once its write"
          " had returned, and quit cleanly")
    return 0


if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
