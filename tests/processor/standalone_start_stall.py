#!/usr/bin/env python3
"""The Standalone application starts, and runs on, when its sound server stalls as it starts.

Each run starts a JACK server of its own with the dummy driver (`jackd -d dummy`, under a server name
of the run's own, on a /dev/shm of the run's own where the machine allows one) and the built
application on a virtual display of its own, with a temporary HOME whose ~/.asoundrc routes ALSA's
default device to that server through ALSA's jack plugin. The application runs with
MALLOC_PERTURB_=165 (freed memory is filled, so a thread that wakes on it crashes) and with a watch
preloaded into it (alsa_close_watch.c, built here by cc) that says on stderr when a PCM is closed while
another thread reads or writes it (JUCE 7.0.5's ALSA device does that to its thread when the thread
sits in libasound as the device is closed), and when a descriptor is closed twice once a thread that
opens PCMs was started (JUCE 7.0.5's ChildProcess closes the read end of its pipe twice, as JUCE's
desktop reads gsettings: the second close can shut a file the JACK client library of a thread asking
a device has just opened under that number, its registry in /dev/shm/jack_db-<uid> among them). As
soon as the application's first playback client plays (its ports connected in the server), the server
is stopped (SIGSTOP) for 3 s, then goes on. In each of eight starts the application must not end, its
window must show, the watch must say nothing, and SIGTERM must end it within 10 s with exit status 0.

A start cannot be judged when the JACK client library hangs inside the application before it plays:
libjack 1.9.21 can deadlock as a client closes. The close cancels the client's notification thread,
which may hold the client's lock while it answers another client's arrival, then waits for that lock
for good while it holds the lock every opening of a client in the process takes (jack2's pull request
889), so no client of the process opens again. The application's probes of its devices open and close
clients as it starts; it then names the devices it could not ask ('did not answer' in its log) while
the server answers the test. Such a start is made again, at most twice. The server is polled no more
often than every 50 ms: each poll is a client whose arrival every client of the application answers.

Usage: standalone_start_stall.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application; jackd, jack_lsp, ALSA's jack plugin, cc,
xdotool or ImageMagick's import missing; or the JACK server would not start here).
"""
import os
import signal
import subprocess
import sys
import time

import standalone_device_loss as loss
import standalone_display
import standalone_keeps_state as keeps
from standalone_display import Failure, check

STARTS = 8
ATTEMPTS = 3            # a start that cannot be judged is made again
CANNOT_JUDGE = 75
POLL_SECONDS = 0.05
STALL_SECONDS = 3.0
RUNS_ON_SECONDS = 3.0
TERM_WITHIN_SECONDS = 10.0
SKIPPED = 77
CLOSE_WATCH_SAYS = "alsa close watch:"
WATCH = "alsa_close_watch.so"


def playing_clients(server):
    """The ports of clients other than the server's own that are connected: a client that plays."""
    try:
        listed = subprocess.run(["jack_lsp", "-c"], capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return []
    if listed.returncode != 0:
        return []
    return [line.strip() for line in listed.stdout.splitlines()
            if line[:1].isspace() and not line.strip().startswith("system:")]


def server_answers(server):
    """Whether the server lists its own ports to a client of the test's."""
    try:
        return "system:playback_1" in server.ports()
    except subprocess.TimeoutExpired:
        return False


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

def on_display(scenario, executable, work):
    screen = keeps.Screen(work)
    server = loss.JackServer(work, "first")
    application = None
    stopped = False
    try:
        if not server.wait_until_ready():
            server.end(signal.SIGKILL)
            print("the JACK server did not start here, skipped")
            return SKIPPED
        application = keeps.Application(executable, work, {"LD_PRELOAD": os.path.join(os.path.dirname(work), WATCH),
                                                           "MALLOC_PERTURB_": "165"})
        deadline = time.monotonic() + 60
        while not playing_clients(server):
            check(application.running(), "the application ended before it played")
            if time.monotonic() >= deadline:
                unanswered = loss.log_lines(os.environ["HOME"], "did not answer within")
                if unanswered and server_answers(server):
                    print(f"{scenario}: cannot be judged: the server answers, but the application's JACK client library"
                          f" did not ({len(unanswered)} devices left out; the first: {unanswered[0]})", file=sys.stderr)
                    return CANNOT_JUDGE
                raise Failure("the application did not play within 60 s")
            time.sleep(POLL_SECONDS)
        server.process.send_signal(signal.SIGSTOP)
        stopped = True
        time.sleep(STALL_SECONDS)
        server.process.send_signal(signal.SIGCONT)
        stopped = False
        resumed = time.monotonic()

        keeps.wait_for_editor(screen, application)
        while time.monotonic() < resumed + RUNS_ON_SECONDS:
            check(application.running(), "the application ended after the server went on")
            time.sleep(0.1)

        took = loss.end_cleanly(application)
        with open(application.log_path, "rb") as log:
            said = [line for line in log.read().decode(errors="replace").splitlines() if CLOSE_WATCH_SAYS in line]
        check(not said, "the close watch in the application said: " + said[0] if said else "")
        print(f"{scenario}: ended with status 0 {took:.2f} s after SIGTERM")
        return 0
    except Failure as failure:
        return standalone_display.report_failure(scenario, failure, application)
    finally:
        if stopped:
            server.process.send_signal(signal.SIGCONT)
        if application is not None:
            application.close()
        server.kill()
        loss.tidy_up_after_killed_servers(work)


# -------------------------------------------------------------------------------------------------
# The runs

def main(executable):
    reason = loss.jack_skip_reason(executable, ("cc",))
    if reason is not None:
        print(reason)
        return SKIPPED

    with loss.jack_work_folder() as work:
        try:
            loss.build_preload("alsa_close_watch.c", work, WATCH)
            for index in range(STARTS):
                for attempt in range(ATTEMPTS):
                    home = loss.home_with_asoundrc(work, f"start-{index}-{attempt}")
                    server = f"tovren-test-{os.getpid()}-start-{index}-{attempt}"
                    status = standalone_display.run_on_display(__file__, f"start {index + 1} of {STARTS}", executable,
                                                               home, 180, {"JACK_DEFAULT_SERVER": server})
                    if status != CANNOT_JUDGE:
                        break
                if status == SKIPPED:
                    return SKIPPED
                check(status != CANNOT_JUDGE, f"start {index + 1} of {STARTS}: could not be judged in {ATTEMPTS} starts (above)")
                check(status == 0, f"start {index + 1} of {STARTS}: failed (above)")
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

    print(f"start stall: in {STARTS} of {STARTS} starts the application ran on through its sound server's {STALL_SECONDS:.0f} s"
          " stall at its first playback, closed no device under its thread, closed no descriptor twice once it asked its devices"
          " and quit cleanly")
    return 0


if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
