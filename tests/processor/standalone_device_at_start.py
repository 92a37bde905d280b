#!/usr/bin/env python3
"""The Standalone application tells an audio device it cannot open as it starts, and plays once the
device answers, with nothing done.

Each run starts the built application on a virtual display of its own (scripts/with-virtual-display.sh)
with a temporary HOME whose ~/.asoundrc routes ALSA's default device to a JACK server of the run's own
through ALSA's jack plugin (the dummy driver, under a server name of the run's own, on a /dev/shm of
the run's own where the machine allows one), as standalone_device_loss.py does:
  late server           no server runs as the application starts; one starts 6 s later. Within 6 s of
                        the start the log names the device and why it could not be opened ('Audio not
                        started: the ALSA device "default"') and a notice covers the editor; within
                        20 s of the server's start the application plays into it (its log says so and
                        its ports are connected there) and the notice is gone.
  stalled server        the server is stopped (SIGSTOP) as the application starts and goes on 5 s
                        later, as one that lets programs in late on a busy machine: the devices the
                        application asks as it starts do not answer within their limit. Told within
                        6 s of the start; plays within 20 s of the server going on.
  killed while opening  the device's opening delayed by 4 s (a setting for the tests) and held in its
                        first prepare of a PCM (alsa_prepare_hold.c, built by cc and preloaded) while
                        the server is killed (SIGKILL). No PCM may be prepared before that opening: a
                        device opened by JUCE's own types as the window is made would be. The log names
                        the device and a notice shows; a server started again is played into within
                        20 s.
SIGTERM then ends the application within 10 s with exit status 0. A run that cannot judge is made
again, up to three times: one that missed only a time limit (the application told or played later
than it must, as a machine too busy for it may make it), and one whose application never played while
its log names a device that did not answer after the server was there and the server answers the test
(JACK's client library hung in the application: see standalone_start_stall.py). One that never told,
or never played otherwise, fails at once.

Usage: standalone_device_at_start.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application; jackd, jack_lsp, ALSA's jack plugin, cc,
xdotool or ImageMagick's import missing; or the JACK server would not start here).
"""
import os
import signal
import sys
import time

import standalone_device_loss as loss
import standalone_display
import standalone_keeps_state as keeps
import standalone_start_stall as stall
from standalone_display import Failure, check

SKIPPED = 77
CANNOT_JUDGE = 75      # the run is made again
ATTEMPTS = 3
SERVER_LATE_SECONDS = 6.0
STALL_SECONDS = 5.0
OPEN_DELAY_SECONDS = 4.0
TOLD_WITHIN_SECONDS = 6.0
PLAYS_WITHIN_SECONDS = 20.0
AT_MOST_SECONDS = 60.0  # beyond this, what was waited for is taken as never coming
TERM_WITHIN_SECONDS = 10.0
HOLD = "alsa_prepare_hold.so"
HOLD_SAYS = "alsa prepare hold: the first PCM prepared at "
NOT_STARTED = 'Audio not started: the ALSA device "default" could not be opened: '
STOPPED = 'Audio stopped: the ALSA device "default"'
STARTED = 'Audio started: the ALSA device "default" is open'
RESTARTED = 'Audio restarted: the ALSA device "default" is open again.'
UNANSWERED = "did not answer within"


class CannotJudge(Exception):
    pass


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

def seconds_until(condition, since, limit, what, alive):
    """Seconds from `since` until the condition holds. Later than limit seconds: CannotJudge; not within
    AT_MOST_SECONDS: a Failure. alive() raises a Failure of its own when waiting on makes no sense."""
    while not condition():
        alive()
        check(time.monotonic() < since + AT_MOST_SECONDS, f"{what} within {AT_MOST_SECONDS:.0f} s")
        time.sleep(0.1)
    took = time.monotonic() - since
    if took > limit:
        raise CannotJudge(f"{what} within {limit:.0f} s, but after {took:.1f} s")
    return took


def application_output(application, containing):
    with open(application.log_path, "rb") as log:
        return [line for line in log.read().decode(errors="replace").splitlines() if containing in line]


def plays(home, server):
    """The application says its device is open, and its ports are connected in the server."""
    said = loss.log_lines(home, STARTED) or loss.log_lines(home, RESTARTED)
    return bool(said) and bool(stall.playing_clients(server))


def on_display(scenario, executable, work):
    home = os.environ["HOME"]
    screen = keeps.Screen(work)
    server = None
    stopped = False
    application = None
    release = os.path.join(work, "release-the-opening")
    try:
        if scenario != "late server":
            server = loss.JackServer(work, "first")
            if not server.wait_until_ready():
                server.end(signal.SIGKILL)
                print("the JACK server did not start here, skipped")
                return SKIPPED

        environment = {}
        if scenario == "killed while opening":
            environment = {"TOVREN_STANDALONE_AUDIO_OPEN_DELAY_MS": str(int(OPEN_DELAY_SECONDS * 1000)),
                           "LD_PRELOAD": os.path.join(os.path.dirname(work), HOLD), "ALSA_PREPARE_HOLD_RELEASE": release}
        if scenario == "stalled server":
            server.process.send_signal(signal.SIGSTOP)
            stopped = True

        started = time.monotonic()
        application = keeps.Application(executable, work, environment)

        def alive():
            check(application.running(), f"the application ended {time.monotonic() - started:.1f} s after its start")

        if scenario == "killed while opening":
            seconds_until(lambda: application_output(application, HOLD_SAYS), started, AT_MOST_SECONDS,
                          "the application did not prepare a PCM", alive)
            prepared = float(application_output(application, HOLD_SAYS)[0].split(HOLD_SAYS)[1].split()[0]) - started
            check(prepared >= OPEN_DELAY_SECONDS,
                  f"a PCM was prepared {prepared:.1f} s after the start, before the application opens its device"
                  f" ({OPEN_DELAY_SECONDS:.0f} s): a device was opened outside its stall-safe opening")
            server.kill()
            open(release, "w").close()
            killed = time.monotonic()
            seconds_until(lambda: loss.log_lines(home, NOT_STARTED) or loss.log_lines(home, STOPPED), killed, AT_MOST_SECONDS,
                          "the log did not name the device the killed server took", alive)
            print(f"{scenario}: the first PCM prepared {prepared:.1f} s after the start; told in the log: "
                  + (loss.log_lines(home, NOT_STARTED) or loss.log_lines(home, STOPPED))[0].split("][WARN ] ")[-1])
            origin = keeps.editor_origin_in_window()
            seconds_until(lambda: keeps.notice_shows(screen, origin), killed, AT_MOST_SECONDS, "no notice showed", alive)
            server = loss.JackServer(work, "again")
            check(server.wait_until_ready(), "the JACK server did not start again")
        else:
            told = seconds_until(lambda: loss.log_lines(home, NOT_STARTED), started, TOLD_WITHIN_SECONDS,
                                 "the log did not name the device that could not be opened", alive)
            origin = keeps.editor_origin_in_window()
            shown = seconds_until(lambda: keeps.notice_shows(screen, origin), started, TOLD_WITHIN_SECONDS,
                                  "no notice showed", alive)
            print(f"{scenario}: told in the log {told:.1f} s and in the window {shown:.1f} s after the start: "
                  + loss.log_lines(home, NOT_STARTED)[0].split(NOT_STARTED)[1])
            if scenario == "late server":
                time.sleep(max(0.0, started + SERVER_LATE_SECONDS - time.monotonic()))
                server = loss.JackServer(work, "late")
                check(server.wait_until_ready(), "the JACK server did not start")
            else:
                time.sleep(max(0.0, started + STALL_SECONDS - time.monotonic()))
                server.process.send_signal(signal.SIGCONT)
                stopped = False
        back = time.monotonic()
        unanswered = len(loss.log_lines(home, UNANSWERED))

        try:
            took = seconds_until(lambda: plays(home, server), back, PLAYS_WITHIN_SECONDS,
                                 "the application did not play into the server", alive)
        except Failure:
            if len(loss.log_lines(home, UNANSWERED)) > unanswered and stall.server_answers(server):
                raise CannotJudge("the server answers, but the application's JACK client library did not: "
                                  + loss.log_lines(home, UNANSWERED)[-1].split("][WARN ] ")[-1])
            raise
        seconds_until(lambda: not keeps.notice_shows(screen, origin), back, PLAYS_WITHIN_SECONDS,
                      "the notice did not go once the application played", alive)
        check(not loss.log_lines(home, STOPPED) or scenario == "killed while opening",
              "the device was lost after it played: " + "".join(loss.log_lines(home, STOPPED)[:1]))

        took_to_end = loss.end_cleanly(application)
        print(f"{scenario}: played {took:.1f} s after the server was there; ended with status 0 {took_to_end:.2f} s after SIGTERM")
        return 0
    except CannotJudge as why:
        print(f"{scenario}: cannot judge here: {why}", file=sys.stderr)
        return CANNOT_JUDGE
    except Failure as failure:
        status = standalone_display.report_failure(scenario, failure, application)
        print("\n".join([f"{scenario}: what its log says of audio:"] + loss.log_lines(home, "Audio")), file=sys.stderr)
        return status
    finally:
        open(release, "w").close()
        if stopped:
            server.process.send_signal(signal.SIGCONT)
        if application is not None:
            application.close()
        if server is not None:
            server.kill()
        loss.tidy_up_after_killed_servers(work)


# -------------------------------------------------------------------------------------------------
# The runs

def run(scenario, executable, work, attempt):
    home = loss.home_with_asoundrc(work, f"{scenario.replace(' ', '-')}-{attempt}")
    server = f"tovren-test-{os.getpid()}-{scenario.replace(' ', '-')}-{attempt}"
    return standalone_display.run_on_display(__file__, scenario, executable, home, 300, {"JACK_DEFAULT_SERVER": server})


def main(executable):
    reason = loss.jack_skip_reason(executable, ("cc",))
    if reason is not None:
        print(reason)
        return SKIPPED

    with loss.jack_work_folder() as work:
        try:
            loss.build_preload("alsa_prepare_hold.c", work, HOLD)
            for scenario in ("late server", "stalled server", "killed while opening"):
                for attempt in range(1, ATTEMPTS + 1):
                    status = run(scenario, executable, work, attempt)
                    if status != CANNOT_JUDGE:
                        break
                if status == SKIPPED:
                    return SKIPPED
                check(status != CANNOT_JUDGE, f"{scenario}: could not be judged in {ATTEMPTS} runs (above)")
                check(status == 0, f"{scenario}: failed (above)")
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

    print("device at the start: a device the application could not open as it started (no server yet, a stalled"
          " server, a server killed while it opened) was told and played into once the server was there")
    return 0


if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
