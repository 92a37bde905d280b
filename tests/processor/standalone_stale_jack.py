#!/usr/bin/env python3
"""The Standalone application starts within seconds where a killed JACK server left its registry.

A JACK server or client killed while it starts can leave /dev/shm/jack_db-<uid>/__db.001 empty; every
JACK client then waits about 18 s to join, and JUCE's ALSA type opens a device to read its channels and
rates. Each run makes such a registry in a /dev/shm of the run's own (it is skipped where the machine
allows none: the machine's own /dev/shm is never touched) and starts the built application on a
virtual display of its own with a temporary HOME and support folder:
  no device     ALSA's default device names a card that does not exist, and the jack device is ALSA's
                jack plugin's own (as on a machine without a sound card): JUCE's manager tries every
                device it lists, the jack device among them;
  jack default  ALSA's default device goes to JACK through ALSA's jack plugin (the test's own
                ~/.asoundrc).
In each the window must show within 5 s of the start, its editor whole or covered by the notice that
tells the device that could not be opened, the log must name the device that did not answer, and
SIGTERM must end the application with exit status 0.

Usage: standalone_stale_jack.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application; ALSA's jack plugin, xdotool or
ImageMagick's import missing; or no /dev/shm of the test's own).
"""
import os
import signal
import sys
import tempfile
import time

import standalone_device_loss as loss
import standalone_display
import standalone_keeps_state as keeps
from standalone_display import Failure, check

SHOWS_WITHIN_SECONDS = 5.0
SKIPPED = 77
LOG = os.path.join("support", "Tovren", "Logs", "Tovren.log")
SCENARIOS = {
    # ALSA's configuration, and the device the log must name as not answering.
    "no device": ("pcm.!default {\n    type hw\n    card 99\n}\n", '"JACK Audio Connection Kit"'),
    "jack default": (loss.ASOUNDRC, '"default"'),
}


def window_shows(screen, application, timeout):
    """Whether the window shows painted within timeout seconds: its editor whole, or a notice over it
    (the device the application could not open is told there)."""
    deadline = time.monotonic() + timeout
    while True:
        check(application.running(), "the application ended before its window showed")
        if screen.editor_origin(screen.grab()) is not None:
            return True
        try:
            if keeps.notice_shows(screen, keeps.editor_origin_in_window(timeout=0)):
                return True
        except Failure:
            pass   # not shown yet
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.25)


def on_display(scenario, executable, home):
    work = home
    check(os.environ.get(standalone_display.PRIVATE_SHM) == "1", "the run has no /dev/shm of its own")
    registry = f"/dev/shm/jack_db-{os.getuid()}"
    os.makedirs(registry, exist_ok=True)
    open(os.path.join(registry, "__db.001"), "wb").close()   # what a JACK killed as it started leaves

    screen = keeps.Screen(work)
    application = None
    try:
        started = time.monotonic()
        application = keeps.Application(executable, work)
        if not window_shows(screen, application, SHOWS_WITHIN_SECONDS):
            check(window_shows(screen, application, 120), "the window did not show within 120 s")
            raise Failure(f"the window showed {time.monotonic() - started:.1f} s after the start, not within"
                          f" {SHOWS_WITHIN_SECONDS:.0f} s")
        shown = time.monotonic() - started

        named = SCENARIOS[scenario][1]
        loss.wait_for(lambda: any(named in line for line in loss.log_lines(home, "did not answer")), 10,
                      f"the log did not name the device {named} that did not answer")

        status = application.end(signal.SIGTERM, timeout=60)
        check(status == 0, f"SIGTERM ended the application with status {status}, not a clean quit")
        print(f"{scenario}: the window showed {shown:.1f} s after the start; ended with status 0")
        return 0
    except Failure as failure:
        return standalone_display.report_failure(scenario, failure, application)
    finally:
        if application is not None:
            application.close()


def main(executable):
    reason = standalone_display.skip_reason(executable)
    if reason is not None:
        print(reason)
        return SKIPPED
    if loss.alsa_jack_plugin() is None:
        print("ALSA's jack plugin (libasound_module_pcm_jack.so, Debian's libasound2-plugins) is not installed: skipped")
        return SKIPPED
    if standalone_display.private_shm_prefix() is None:
        print("no mount namespace with a /dev/shm of the test's own can be made here (unshare): skipped, as a stale"
              " JACK registry is never made in the machine's own")
        return SKIPPED

    with tempfile.TemporaryDirectory() as work:
        try:
            for scenario, (asoundrc, _) in SCENARIOS.items():
                home = os.path.join(work, scenario.replace(" ", "-"))
                os.makedirs(os.path.join(home, "support", "Tovren"))
                with open(os.path.join(home, ".asoundrc"), "w") as f:
                    f.write(asoundrc)
                status = standalone_display.run_on_display(__file__, scenario, executable, home, 240)
                check(status == 0, f"{scenario}: failed (above)")
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

    print("stale JACK registry: the application showed its window within"
          f" {SHOWS_WITHIN_SECONDS:.0f} s and named the device that did not answer, with no device and with JACK as"
          " the default device, and quit cleanly")
    return 0


if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
