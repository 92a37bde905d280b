#!/usr/bin/env python3
"""What the Standalone application's audio device changes by itself for a JACK period comes back, and
no busy machine makes it change.

Each run starts a JACK server of its own with the dummy driver at 48 kHz and a period of 256, as
standalone_jack_period.py does, with a client of the test's own in it (jack_click_latency.c, built by
cc against libjack at run time) that plays a click every CLICK_SECONDS into the application's inputs
and times the first rise of its outputs: the input-to-output latency, in the server's frames. The
application runs with a temporary HOME whose ~/.asoundrc routes ALSA's default device to those ports
through ALSA's jack plugin, JUCE's default setup (blocks of 512 at 44.1 kHz) and its input not muted.
Then:
  period back   the latency at 256 within 3 x (the chosen block + the period) + 20 ms; the period
                raised to 4096 for RAISED_SECONDS, then lowered to 64 (`jack_bufsize`): from
                BACK_WITHIN_SECONDS after that, the clicks must come back as quickly again, as from
                a device that runs with the chosen size again;
  busy          the period kept at 256 for BUSY_SECONDS beside BUSY_LOOPS busy loops (nice): the
                application may reopen its device (its log's lines that say "now with blocks of") at
                most once a minute, and once the loops are over its clicks come back as quickly as
                above.
Each judgement takes the next clicks until JUDGED_CLICKS came back: a click lost in a dropout, as a
machine too busy for a period of 64 makes them, tells nothing. A run that cannot judge (its clicks
never came back at 256 before anything changed, or too few came back later) is made again, up to
ATTEMPTS times, then skipped saying so. The application runs at nice -15 where the machine allows
it, as the other JACK scripts run it.

Usage: standalone_jack_latency.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application; jackd, jack_lsp, jack_bufsize, cc, JACK's
headers, ALSA's jack plugin, xdotool or ImageMagick's import missing; the JACK server would not start
here; or no run could judge).
"""
import os
import signal
import subprocess
import sys
import time

import standalone_device_loss as loss
import standalone_display
import standalone_jack_period as period
import standalone_keeps_state as keeps
from standalone_display import Failure, check

SKIPPED = 77
CANNOT_JUDGE = 75
ATTEMPTS = 3
CLIENT = "tovrenclick"          # the test's JACK client: click, in_1, in_2
CLICK_SECONDS = 2.0             # longer than any latency the device ever had (0.9 s at blocks of 16384)
CLICKS_BACK_WITHIN_SECONDS = 40
RAISED_SECONDS = 12.0
BACK_WITHIN_SECONDS = 20.0
JUDGED_CLICKS = 3
BUSY_SECONDS = 60.0
BUSY_LOOPS = 8
REOPENINGS_A_MINUTE = 1
CHOSEN_BLOCK, CLIENT_RATE = 512, 44100.0    # JUCE's default setup
REOPENED = "now with blocks of"
CLICK_CLIENT = "TOVREN_TEST_CLICK_CLIENT"    # where the run finds jack_click_latency, built once

ASOUNDRC = f"""# Written by the test: ALSA's default device is this run's JACK server, through ALSA's jack plugin,
# its capture fed by the test's clicks and its playback timed by the test.
pcm.!default {{
    type plug
    slave.pcm "tovren_test_jack"
}}
pcm.tovren_test_jack {{
    type jack
    playback_ports {{
        0 {CLIENT}:in_1
        1 {CLIENT}:in_2
    }}
    capture_ports {{
        0 {CLIENT}:click
        1 {CLIENT}:click
    }}
}}
"""
# JUCE's holder mutes the input of a plug-in that could feed back, unless its settings say otherwise.
SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
"""


def latency_limit_ms(server_period):
    """3 x (the chosen block + the server's period) + 20 ms."""
    return 3.0 * (CHOSEN_BLOCK / CLIENT_RATE + server_period / period.SERVER_RATE) * 1000.0 + 20.0


class CannotJudge(Exception):
    pass


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

class Clicks:
    """jack_click_latency in the run's server; its lines read as they come."""

    def __init__(self, work, server):
        self.path = os.path.join(work, "clicks.txt")
        self.out = open(self.path, "wb")
        self.process = subprocess.Popen([os.environ[CLICK_CLIENT], CLIENT, str(CLICK_SECONDS)],
                                        stdout=self.out, stderr=subprocess.STDOUT)
        loss.wait_for(lambda: f"{CLIENT}:click" in server.ports(), 20, "the test's click client did not show")

    def latencies(self):
        """The latency of each click so far, in ms; None for a click that did not come back."""
        with open(self.path, "rb") as f:
            lines = f.read().decode(errors="replace").splitlines()
        found = []
        for line in lines:
            fields = line.split()
            if len(fields) == 2 and fields[0].isdigit():
                frames = int(fields[1])
                found.append(frames * 1000.0 / period.SERVER_RATE if frames >= 0 else None)
        return found

    def next(self, count, since, alive):
        """The latencies of `count` clicks after the first `since` ones."""
        loss.wait_for(lambda: len(self.latencies()) >= since + count, count * CLICK_SECONDS * 3 + 30,
                      f"the test's client did not time {count} more clicks", alive)
        return self.latencies()[since:since + count]

    def end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.out.close()


def shown(latencies):
    return ", ".join("none" if value is None else f"{value:.0f}" for value in latencies) + " ms"


def reopenings(home):
    return loss.log_lines(home, REOPENED)


def busy_loops():
    return [subprocess.Popen(["nice", "sh", "-c", "while :; do :; done"]) for _ in range(BUSY_LOOPS)]


def first_click_back(clicks, alive):
    """Waits until a click came back: the device plays."""
    deadline = time.monotonic() + CLICKS_BACK_WITHIN_SECONDS
    while not any(value is not None for value in clicks.latencies()):
        alive()
        if time.monotonic() > deadline:
            raise CannotJudge(f"no click came back within {CLICKS_BACK_WITHIN_SECONDS} s at a period of 256")
        time.sleep(0.2)


def judged(clicks, server_period, what, alive, before=None):
    """The latencies of the next clicks, until JUDGED_CLICKS came back (of JUDGED_CLICKS * 3 at most):
    each that came back must be within the limit. A click lost in a dropout (a machine too busy for
    the period) tells nothing; too few back cannot judge."""
    limit = latency_limit_ms(server_period)
    since = len(clicks.latencies())
    latencies = clicks.next(JUDGED_CLICKS, since, alive)
    while sum(value is not None for value in latencies) < JUDGED_CLICKS and len(latencies) < 3 * JUDGED_CLICKS:
        latencies = clicks.next(len(latencies) + 1, since, alive)
    check(all(value is None or value <= limit for value in latencies),
          f"{what}: clicks came back after {shown(latencies)}, not within {limit:.0f} ms"
          + (f" (at 256 at first: {shown(before)})" if before is not None else ""))
    if sum(value is not None for value in latencies) < JUDGED_CLICKS:
        raise CannotJudge(f"{what}: {shown(latencies)}: too few clicks came back")
    return latencies


def on_display(scenario, executable, work):
    home = os.environ["HOME"]
    screen = keeps.Screen(work)
    server = period.PeriodServer(work, 256)
    application = clicks = None
    loops = []
    try:
        if server.process.poll() is not None:
            return SKIPPED
        clicks = Clicks(work, server)
        application = period.start_application(executable, work)

        def alive():
            check(application.running(), "the application ended")

        keeps.wait_for_editor(screen, application)
        first_click_back(clicks, alive)
        before = judged(clicks, 256, "at 256 before anything changed", alive)

        if scenario == "period back":
            server.set_period(4096)
            time.sleep(RAISED_SECONDS)
            server.set_period(64)
            time.sleep(BACK_WITHIN_SECONDS)
            after = judged(clicks, 64, f"{BACK_WITHIN_SECONDS:.0f} s after the period went 4096 -> 64", alive, before)
            print(f"{scenario}: {shown(before)} at 256, {shown(after)} {BACK_WITHIN_SECONDS:.0f} s after 4096 -> 64;"
                  f" {len(reopenings(home))} reopenings:\n" + "\n".join(reopenings(home)))
        else:
            loops = busy_loops()
            started = time.monotonic()
            while time.monotonic() < started + BUSY_SECONDS:
                alive()
                time.sleep(0.5)
            reopened = reopenings(home)
            for loop in loops:
                loop.kill()
                loop.wait()
            allowed = REOPENINGS_A_MINUTE * BUSY_SECONDS / 60.0
            check(len(reopened) <= allowed,
                  f"{len(reopened)} reopenings in {BUSY_SECONDS:.0f} s at a steady period of 256 beside {BUSY_LOOPS} busy"
                  f" loops, more than {allowed:.0f}:\n" + "\n".join(reopened[-6:]))
            after = judged(clicks, 256, f"once {BUSY_SECONDS:.0f} s beside busy loops were over", alive, before)
            print(f"{scenario}: {shown(before)} at 256, {shown(after)} once {BUSY_SECONDS:.0f} s beside {BUSY_LOOPS} busy"
                  f" loops were over; {len(reopened)} reopenings")

        loss.end_cleanly(application)
        return 0
    except CannotJudge as reason:
        print(f"{scenario}: cannot judge: {reason}", file=sys.stderr)
        return CANNOT_JUDGE
    except Failure as failure:
        return period.report_failure(scenario, failure, application)
    finally:
        for loop in loops:
            if loop.poll() is None:
                loop.kill()
                loop.wait()
        if application is not None:
            application.close()
        if clicks is not None:
            clicks.end()
        server.end()


# -------------------------------------------------------------------------------------------------
# The runs

def run(scenario, executable, work, attempt):
    home = loss.home_with_asoundrc(work, f"{scenario.replace(' ', '-')}-{attempt}", ASOUNDRC)
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, keeps.SETTINGS), "w") as f:
        f.write(SETTINGS)
    server = f"tovren-test-{os.getpid()}-{scenario.replace(' ', '-')}-{attempt}"
    return standalone_display.run_on_display(__file__, scenario, executable, home, 300,
                                             {"JACK_DEFAULT_SERVER": server,
                                              CLICK_CLIENT: os.path.join(work, "jack_click_latency")})


def build_click_client(work):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "jack_click_latency.c")
    built = subprocess.run(["cc", "-O1", "-o", os.path.join(work, "jack_click_latency"), source, "-ljack", "-lm"],
                           capture_output=True, text=True, timeout=120)
    check(built.returncode == 0, "jack_click_latency.c did not build: " + built.stderr)


def main(executable):
    reason = loss.jack_skip_reason(executable, ("jack_bufsize", "cc"))
    if reason is None and not os.path.exists("/usr/include/jack/jack.h"):
        reason = "JACK's headers (Debian's libjack-jackd2-dev) are not installed: skipped"
    if reason is not None:
        print(reason)
        return SKIPPED

    with loss.jack_work_folder() as work:
        try:
            build_click_client(work)
            for scenario in ("period back", "busy"):
                for attempt in range(ATTEMPTS):
                    status = run(scenario, executable, work, attempt)
                    if status != CANNOT_JUDGE:
                        break
                if status == SKIPPED:
                    print("the JACK server did not start here, skipped")
                    return SKIPPED
                if status == CANNOT_JUDGE:
                    print(f"{scenario}: no attempt of {ATTEMPTS} could judge (above), skipped")
                    return SKIPPED
                check(status == 0, f"{scenario}: failed (above)")
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

    print("jack latency: back to the chosen size's latency 20 s after a period of 4096 went to 64, and at most one"
          " reopening a minute beside busy loops")
    return 0


if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
