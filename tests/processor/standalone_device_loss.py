#!/usr/bin/env python3
"""The Standalone application survives the sound server behind its audio device going away.

Each run starts a JACK server of its own with the dummy driver (no sound card: `jackd -d dummy`, under
a server name of the run's own, on a /dev/shm of the run's own where the machine allows one: the
machine's JACK stays as it was) and the built application on a virtual display of its own
(scripts/with-virtual-display.sh), with a temporary HOME whose ~/.asoundrc routes ALSA's default
device to that server through ALSA's jack plugin (never the machine's own ALSA configuration) and a
temporary support folder. Once the application plays (its log says its device is open: the start-up's
probes of the devices show ports in the server before that, and a kill then lands in the opening,
which standalone_device_at_start.py covers), the server is killed (SIGKILL):
  killed        five runs in a row: the application says in its log which device stopped, shows a
                notice (its card covers the editor until its Dismiss button is clicked), still runs
                5 s after the kill, takes a change of the phaser mode (a click on its next arrow),
                and SIGTERM ends it within 10 s with exit status 0, the changed state and the
                window's place (which only the quit writes) in its settings file;
  server back   the server started again: the application opens its device again by itself (it
                says so in its log and its ports show in the new server), and SIGTERM ends it cleanly.

Usage: standalone_device_loss.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application; jackd, jack_lsp, ALSA's jack plugin,
xdotool or ImageMagick's import missing; or the JACK server would not start here).
"""
import contextlib
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import standalone_display
import standalone_keeps_state as keeps
from standalone_display import Failure, check

RUNS_KILLED = 5
DEFAULT_MODE = "0"   # the phaser mode of a fresh start (Classic), as the saved state spells it
SKIPPED = 77
STILL_RUNNING_AFTER_SECONDS = 5.0
TERM_WITHIN_SECONDS = 10.0
LOG = os.path.join("support", "Tovren", "Logs", "Tovren.log")
DISMISS_BUTTON = (455, 364)   # from the editor's top left corner: on the notice's card, in the editor's middle

ASOUNDRC = """# Written by the test: ALSA's default device is this run's JACK server, through ALSA's jack plugin.
pcm.!default {
    type plug
    slave.pcm "tovren_test_jack"
}
pcm.tovren_test_jack {
    type jack
    playback_ports {
        0 system:playback_1
        1 system:playback_2
    }
    capture_ports {
        0 system:capture_1
        1 system:capture_2
    }
}
"""


def alsa_jack_plugin():
    """The path of ALSA's jack plugin, or None."""
    for pattern in ("/usr/lib/*/alsa-lib/libasound_module_pcm_jack.so", "/usr/lib*/alsa-lib/libasound_module_pcm_jack.so"):
        found = glob.glob(pattern)
        if found:
            return found[0]
    return None


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

class JackServer:
    """A JACK server with the dummy driver under the server name in JACK_DEFAULT_SERVER."""

    def __init__(self, work, name):
        self.log = open(os.path.join(work, f"jackd-{name}.log"), "ab")
        self.process = subprocess.Popen(["jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256",
                                         "-C", "2", "-P", "2"], stdout=self.log, stderr=subprocess.STDOUT)

    def ports(self):
        listed = subprocess.run(["jack_lsp"], capture_output=True, text=True, timeout=30)
        return listed.stdout.split() if listed.returncode == 0 else []

    def wait_until_ready(self, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            if "system:playback_1" in self.ports():
                return True
            time.sleep(0.1)
        return False

    def kill(self):
        self.end(signal.SIGKILL)

    def end(self, signal_number=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(signal_number)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if not self.log.closed:
            self.log.close()


def tidy_up_after_killed_servers(work):
    """A killed JACK server leaves its entry in JACK's server registry in /dev/shm (it holds eight),
    its shared memory and its semaphores. A server started under the same name reclaims the entry and
    frees the memory, and one ended by SIGTERM takes its entry with it; the semaphores of the killed
    server's clients, named after this run's own server, are removed here."""
    server = JackServer(work, "tidy")
    server.end(signal.SIGTERM if server.wait_until_ready() else signal.SIGKILL)
    name = os.environ["JACK_DEFAULT_SERVER"]
    for path in glob.glob(f"/dev/shm/jack_sem.{os.getuid()}_{glob.escape(name)}_*"):
        try:
            os.remove(path)
        except OSError:
            pass


def wait_for(condition, timeout, what, alive=lambda: None):
    """Polls the condition; alive() raises a Failure of its own when waiting on makes no sense."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        alive()
        if condition():
            return
        time.sleep(0.1)
    raise Failure(f"{what} within {timeout} s")


def application_ports(server):
    return [port for port in server.ports() if not port.startswith("system:")]


def log_lines(home, containing):
    path = os.path.join(home, LOG)
    if not os.path.exists(path):
        return []
    with open(path, "rb") as log:
        return [line for line in log.read().decode(errors="replace").splitlines() if containing in line]


def dismiss_and_change_mode(screen, origin, before, alive):
    """The notice's card dismissed, as a user does (it covers the editor and takes its clicks until
    then), and the phaser mode's next arrow clicked: returns once the next mode shows."""
    keeps.click(origin, DISMISS_BUTTON)
    wait_for(lambda: screen.area_now(origin, keeps.MODE_NAME_AREA) == before, 20,
             "the notice card did not go when its Dismiss button was clicked", alive)
    keeps.click(origin, keeps.MODE_NEXT_ARROW)
    wait_for(lambda: screen.area_now(origin, keeps.MODE_NAME_AREA) != before, 20,
             "the phaser mode did not change on screen after a click on its arrow", alive)


def on_display(scenario, executable, work):
    home = os.environ["HOME"]
    screen = keeps.Screen(work)
    server = JackServer(work, "first")
    application = None
    try:
        if not server.wait_until_ready():
            server.end(signal.SIGKILL)
            with open(server.log.name, "rb") as log:
                said = log.read().decode(errors="replace").strip().splitlines()[-3:]
            print("the JACK server did not start here, skipped; it said: " + " / ".join(said))
            return SKIPPED
        application = keeps.Application(executable, work)
        wait_for(lambda: log_lines(home, 'Audio started: the ALSA device "default" is open'), 60,
                 "the log did not say the device opened", lambda: check(application.running(), "the application ended"))
        origin, pixels = keeps.wait_for_editor(screen, application)
        # The phaser mode's name: still while the application plays, dimmed while a notice's card
        # covers the editor (the editor was found whole, so none did at first).
        mode_shown = screen.area(pixels, origin, keeps.MODE_NAME_AREA)

        server.kill()
        killed = time.monotonic()

        def running_since_the_kill():
            check(application.running(), f"the application ended {time.monotonic() - killed:.1f} s after the server was killed")

        wait_for(lambda: log_lines(home, 'Audio stopped: the ALSA device "default"'), 20,
                 "the log did not say which device stopped", running_since_the_kill)
        wait_for(lambda: screen.area_now(origin, keeps.MODE_NAME_AREA) != mode_shown, 20,
                 "no notice showed in the window", running_since_the_kill)
        wait_for(lambda: time.monotonic() >= killed + STILL_RUNNING_AFTER_SECONDS, STILL_RUNNING_AFTER_SECONDS + 1,
                 "the clock did not move", running_since_the_kill)
        running_since_the_kill()

        if scenario == "killed":
            dismiss_and_change_mode(screen, origin, mode_shown, running_since_the_kill)
        else:
            server = JackServer(work, "again")
            check(server.wait_until_ready(), "the JACK server did not start again")
            wait_for(lambda: log_lines(home, 'Audio restarted: the ALSA device "default" is open again.'), 30,
                     "the application did not say it opened its device again", running_since_the_kill)
            wait_for(lambda: application_ports(server), 30, "the application's ports did not show in the new server",
                     running_since_the_kill)

        print(f"{scenario}: ended with status 0 {end_cleanly(application):.2f} s after SIGTERM")
        return 0
    except Failure as failure:
        return standalone_display.report_failure(scenario, failure, application)
    finally:
        if application is not None:
            application.close()
        server.kill()
        tidy_up_after_killed_servers(work)


# -------------------------------------------------------------------------------------------------
# The runs

def saved_window_place(home):
    root = ET.parse(os.path.join(home, keeps.SETTINGS)).getroot()
    return [root.find(f"VALUE[@name='{name}']") is not None for name in ("windowX", "windowY")]


def run(scenario, executable, work, index):
    home = home_with_asoundrc(work, f"{scenario}-{index}")
    server = f"tovren-test-{os.getpid()}-{scenario}-{index}"
    status = standalone_display.run_on_display(__file__, scenario, executable, home, 240, {"JACK_DEFAULT_SERVER": server})
    if status == SKIPPED:
        return SKIPPED
    check(status == 0, f"{scenario} {index}: failed (above)")
    return home


def jack_skip_reason(executable, tools=()):
    """Why runs on a JACK server of their own, through ALSA's jack plugin, with the window looked at,
    cannot be made here (tools: what they need beside jackd and jack_lsp); None when they can."""
    reason = standalone_display.skip_reason(executable)
    for tool in ("jackd", "jack_lsp") + tuple(tools):
        if reason is None and shutil.which(tool) is None:
            reason = f"{tool} is not installed: skipped"
    if reason is None and alsa_jack_plugin() is None:
        reason = "ALSA's jack plugin (libasound_module_pcm_jack.so, Debian's libasound2-plugins) is not installed: skipped"
    return reason


@contextlib.contextmanager
def jack_work_folder():
    """A temporary folder for the runs; where no run gets a /dev/shm of its own, the registry their
    servers made is removed after them."""
    registry = f"/dev/shm/jack_db-{os.getuid()}"
    registry_found = os.path.exists(registry) or standalone_display.private_shm_prefix() is not None
    with tempfile.TemporaryDirectory() as work:
        try:
            yield work
        finally:
            if not registry_found:
                shutil.rmtree(registry, ignore_errors=True)


def home_with_asoundrc(work, name, asoundrc=ASOUNDRC):
    """A run's home in work, with its support folder and the ALSA configuration it plays through."""
    home = os.path.join(work, name)
    os.makedirs(os.path.join(home, "support", "Tovren"))
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(asoundrc)
    return home


def build_preload(source, work, name):
    """Builds the library of this folder's C file source into work as name, for LD_PRELOAD."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), source)
    built = subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", os.path.join(work, name), path],
                           capture_output=True, text=True, timeout=120)
    check(built.returncode == 0, f"{source} did not build: " + built.stderr)


def end_cleanly(application):
    """Ends the application with SIGTERM; it must quit cleanly within TERM_WITHIN_SECONDS. Returns the
    seconds it took."""
    sent = time.monotonic()
    status = application.end(signal.SIGTERM, timeout=60)
    took = time.monotonic() - sent
    check(status == 0, f"SIGTERM ended the application with status {status}, not a clean quit"
                       + (" (it crashed)" if status < 0 and status != -signal.SIGTERM else ""))
    check(took <= TERM_WITHIN_SECONDS, f"the application took {took:.1f} s to end after SIGTERM")
    return took


def main(executable):
    reason = jack_skip_reason(executable)
    if reason is not None:
        print(reason)
        return SKIPPED

    with jack_work_folder() as work:
        return _runs(executable, work)


def _runs(executable, work):
    try:
        for index in range(RUNS_KILLED):
            home = run("killed", executable, work, index)
            if home == SKIPPED:
                return SKIPPED
            state = keeps.saved_state(home)
            check(state is not None, f"killed {index}: no plug-in state in the settings file")
            check(state[1] != DEFAULT_MODE, f"killed {index}: the phaser mode's change was not saved ({state})")
            check(all(saved_window_place(home)), f"killed {index}: the quit did not write the settings file")
        if run("server-back", executable, work, 0) == SKIPPED:
            return SKIPPED
    except Failure as failure:
        print(failure, file=sys.stderr)
        return 1

    print(f"device loss: {RUNS_KILLED} runs in a row told the lost device, ran on and quit cleanly with the state saved;"
          " the device came back by itself when the server did")
    return 0


if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
