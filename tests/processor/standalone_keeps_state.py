#!/usr/bin/env python3
"""The Standalone application keeps the plug-in's state however it ends.

Runs the built application on virtual displays of its own (scripts/with-virtual-display.sh), each run
with a temporary HOME (the application's settings file is ~/.config/Tovren.settings) and support
folder, and with no audio device (ALSA's default device names a card that does not exist). It changes
the state as a user does, with the mouse (xdotool): the phaser mode's next arrow (a node property) and
the Rate knob dragged up (a parameter). Then:
  terminated    SIGTERM: a clean quit, with the change in the settings file; restarted, the same
                moves again and SIGINT (Ctrl-C): a clean quit one step further, which only a restart
                that restored the first run's state gives;
  at once       SIGTERM after a change with the application's comparisons of the state stopped (a
                setting for the tests): only the quit's own save can keep the change, however long
                the change takes to show;
  running       with no end at all: the change is in the file three to four seconds after it, and
                the file is written neither before the change nor again after it while nothing
                changes; then SIGKILL;
  display lost  the X server killed at once after the change: the change is in the file;
  at the edge   started where the settings file places the window past the display's bottom right
                corner (a larger display's place): the whole window lies on the display;
  before the device  SIGTERM before the application opened its audio device (a setting for the tests
                delays the opening): the device the settings file names stays named there;
  disk full     the settings file made larger than the application may write (a file size limit,
                RLIMIT_FSIZE, stands for a full disk: EFBIG is told as ENOSPC is): the write after a
                change fails, is logged and shows a notice in the window, and the file stays as it
                was; the limit lifted, SIGTERM writes the change. With the limit kept and the
                comparisons stopped, the quit's own failed write is logged.
Changes are measured against the state the window's close button saves after a fresh start.

Usage: standalone_keeps_state.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application, xdotool or ImageMagick's import).
"""
import os
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import standalone_display
from standalone_display import Failure, check, xdotool

EDITOR_SIZE = (746, 431)
# Points and areas relative to the editor's top left corner.
MODE_NEXT_ARROW = (722, 164)
MODE_NAME_AREA = (655, 150, 90, 30)
RATE_KNOB = (57, 262)
RATE_KNOB_AREA = (10, 234, 88, 80)
CLOSE_BUTTON = (730, -43)    # in JUCE's title bar, above the "Audio input is muted" notice
NOTICE_PANEL_AREA = (240, 55, 270, 40)   # the top of a notice's panel, above its icon
SETTINGS = os.path.join(".config", "Tovren.settings")
LOG = os.path.join("support", "Tovren", "Logs", "Tovren.log")
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
NO_STATE_POLL = {"TOVREN_STANDALONE_NO_STATE_POLL": "1"}   # the application compares the state only at a quit
AUDIO_LATE = {"TOVREN_STANDALONE_AUDIO_OPEN_DELAY_MS": "600000"}   # the device is opened ten minutes after the start
CHOSEN_DEVICE = "tovren_test_chosen"   # a device the settings file names, which the application has not opened
FILE_SIZE_LIMIT = 32 * 1024    # what the "disk full" runs may write to a file: the log's few lines fit,
PADDING_SIZE = 64 * 1024       # the settings file, padded with a value of this size, never does


# -------------------------------------------------------------------------------------------------
# The settings file

def decode_juce_base64(text):
    """JUCE's MemoryBlock::toBase64Encoding: "<size>.<characters>", six bits each, lowest first."""
    size, _, characters = text.partition(".")
    bits = 0
    for index, character in enumerate(characters):
        bits |= JUCE_BASE64.index(character) << (6 * index)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def saved_state(home):
    """(Rate's normalised value, phaser mode) of the settings file's plug-in state; None when the
    file or the state is missing."""
    path = os.path.join(home, SETTINGS)
    if not os.path.exists(path):
        return None
    for value in ET.parse(path).getroot().iter("VALUE"):
        if value.get("name") == "filterState":
            framed = decode_juce_base64(value.get("val"))
            state = ET.fromstring(framed[8:].rstrip(b"\0"))   # the frame: magic and length, then text
            rate = state.find("App_State/Parameters/QVXTovrenNode_Main_ModRate").get("unmapped_value")
            mode = state.find("App_State/Node_Properties/QVXTovrenNode_Main").get("PhaserMode")
            return rate, mode
    return None


def failed_writes_logged(home):
    """The log's lines that tell a failed write of the settings file."""
    path = os.path.join(home, LOG)
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        lines = f.read().decode(errors="replace").splitlines()
    return [line for line in lines if "Failed to write " + os.path.join(home, SETTINGS) in line]


def pad_settings(home):
    """Adds a value of PADDING_SIZE characters to the settings file, which the application keeps."""
    path = os.path.join(home, SETTINGS)
    tree = ET.parse(path)
    ET.SubElement(tree.getroot(), "VALUE", name="testPadding", val="p" * PADDING_SIZE)
    tree.write(path)


def padding_kept(home):
    value = ET.parse(os.path.join(home, SETTINGS)).getroot().find("VALUE[@name='testPadding']")
    return value is not None and value.get("val") == "p" * PADDING_SIZE


def file_identity(path):
    status = os.stat(path)
    return status.st_ino, status.st_mtime_ns, status.st_size


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

class Screen(standalone_display.Screen):
    def editor_origin(self, pixels):
        """The top left corner of the editor's background, when it has the editor's size."""
        bounds = self.editor_bounds(pixels)
        if bounds is None or bounds[2:] != EDITOR_SIZE:
            return None
        return bounds[:2]

    def area_now(self, origin, area):
        """The area as the display shows it now, grabbed alone (quicker than the whole screen)."""
        x, y, w, h = area
        crop = f"{w}x{h}+{origin[0] + x}+{origin[1] + y}"
        return subprocess.run(["import", "-window", "root", "-crop", crop, "-depth", "8", "rgb:-"], check=True,
                              capture_output=True, timeout=30).stdout

    def area(self, pixels, origin, area):
        x, y, w, h = area
        stride = self.width * 3
        starts = ((origin[1] + y + row) * stride + (origin[0] + x) * 3 for row in range(h))
        return b"".join(pixels[start:start + w * 3] for start in starts)


class Application:
    """The Standalone, started on this display; killed if still running when the run ends. With a file
    size limit, a write past it fails with EFBIG (the signal it would raise is ignored)."""

    def __init__(self, executable, work, environment=None, file_size_limit=None):
        self.log_path = os.path.join(work, "application.log")
        self.log = open(self.log_path, "ab")

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, resource.RLIM_INFINITY))

        self.process = subprocess.Popen([executable], stdout=self.log, stderr=subprocess.STDOUT,
                                        env=dict(os.environ, **(environment or {})),
                                        preexec_fn=limit_file_size if file_size_limit is not None else None)

    def lift_file_size_limit(self):
        resource.prlimit(self.process.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    def running(self):
        return self.process.poll() is None

    def end(self, signal_number, timeout=30):
        """Sends the signal and returns the exit status (negative: the signal that ended it)."""
        self.process.send_signal(signal_number)
        return self.wait(timeout)

    def wait(self, timeout=30):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the application did not end within {timeout} s")

    def close(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        if not self.log.closed:
            self.log.close()


def wait_for_editor(screen, application, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        check(application.running(), "the application ended before its window showed")
        pixels = screen.grab()
        origin = screen.editor_origin(pixels)
        if origin is not None:
            return origin, pixels
        time.sleep(0.25)
    raise Failure(f"the editor did not show within {timeout} s")


def click(origin, point):
    xdotool("mousemove", origin[0] + point[0], origin[1] + point[1], "click", 1)


def click_next_mode(screen, origin, pixels):
    """The phaser mode's next arrow; returns once the new mode shows."""
    click(origin, MODE_NEXT_ARROW)
    before = screen.area(pixels, origin, MODE_NAME_AREA)
    wait_until(lambda: screen.area_now(origin, MODE_NAME_AREA) != before, 20, "the mode did not change on screen")


def wait_until(condition, timeout, failure):
    deadline = time.monotonic() + timeout
    while not condition():
        check(time.monotonic() < deadline, f"{failure} within {timeout} s")
        time.sleep(0.1)


def notice_shows(screen, origin):
    """Whether a notice's panel covers the middle of the editor: its light grey (a mean of 86 of 255)
    where the response display is dark (32)."""
    area = screen.area_now(origin, NOTICE_PANEL_AREA)
    return sum(area) / len(area) > 64


def change_state(screen, origin, before):
    """The next phaser mode, and the Rate knob dragged up; returns once both show on screen."""
    click(origin, MODE_NEXT_ARROW)
    x, y = origin[0] + RATE_KNOB[0], origin[1] + RATE_KNOB[1]
    xdotool("mousemove", x, y, "mousedown", 1, "sleep", 0.1, "mousemove", x, y - 20, "sleep", 0.1,
            "mousemove", x, y - 40, "sleep", 0.1, "mousemove", x, y - 60, "sleep", 0.1, "mouseup", 1,
            "mousemove", 0, 0)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        pixels = screen.grab()
        if all(screen.area(pixels, origin, a) != screen.area(before, origin, a) for a in (MODE_NAME_AREA, RATE_KNOB_AREA)):
            return
        time.sleep(0.1)
    raise Failure("the mode and the Rate knob did not change on screen within 20 s of the mouse's moves")


def x_server_pid():
    """The process at the other end of this display's socket."""
    number = os.environ["DISPLAY"].lstrip(":").split(".")[0]
    credentials = struct.calcsize("3i")
    for address in ("\0/tmp/.X11-unix/X" + number, "/tmp/.X11-unix/X" + number):
        try:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
                connection.connect(address)
                pid, _, _ = struct.unpack("3i", connection.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, credentials))
                return pid
        except OSError:
            continue
    raise Failure("no X server socket found for " + os.environ["DISPLAY"])


def window_geometry(timeout=60):
    """The application's visible top-level window's x, y, width and height, once it shows."""
    deadline = time.monotonic() + timeout
    while True:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tovren$", "getwindowgeometry", "--shell"],
                               capture_output=True, text=True, timeout=30)
        values = dict(line.split("=", 1) for line in found.stdout.splitlines() if "=" in line)
        if found.returncode == 0 and all(k in values for k in ("X", "Y", "WIDTH", "HEIGHT")):
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        check(time.monotonic() < deadline, f"the application's window did not show within {timeout} s")
        time.sleep(0.25)


def editor_origin_in_window(timeout=60):
    """Where the editor's top left corner is once the window shows, found from the window itself (the
    editor fills its bottom, inside a border as wide at the bottom as at the sides): a notice over the
    editor hides its background."""
    x, y, width, height = window_geometry(timeout)
    border = (width - EDITOR_SIZE[0]) // 2
    return x + border, y + height - border - EDITOR_SIZE[1]


def on_display(scenario, executable, work):
    home = os.environ["HOME"]
    screen = Screen(work)
    settings_path = os.path.join(home, SETTINGS)
    stored = None
    if os.path.exists(settings_path):
        with open(settings_path, "rb") as f:
            stored = f.read()
    environment = NO_STATE_POLL if scenario in ("quick-term", "disk-full-at-quit") else None
    environment = AUDIO_LATE if scenario == "term-before-audio" else environment
    application = Application(executable, work, environment=environment,
                              file_size_limit=FILE_SIZE_LIMIT if scenario.startswith("disk-full") else None)
    try:
        if scenario == "edge":
            x, y, width, height = window_geometry()
            check(x >= 0 and y >= 0 and x + width <= screen.width and y + height <= screen.height,
                  f"the window lies at {x},{y} with the size {width}x{height}, not within the display's "
                  f"{screen.width}x{screen.height}")
        origin, pixels = wait_for_editor(screen, application)
        if scenario in ("close", "edge"):
            click(origin, CLOSE_BUTTON)
            check(application.wait() == 0, "the application did not quit cleanly through its close button")
        elif scenario == "term":
            change_state(screen, origin, pixels)
            status = application.end(signal.SIGTERM)
            check(status == 0, f"SIGTERM ended the application with status {status}, not a clean quit")
        elif scenario == "quick-term":
            # The phaser mode's next arrow with the comparisons stopped: nothing saves the change before
            # the quit, however long the machine takes (longer than a comparison period and the
            # file's delay together, the file still holds the mode it had).
            restored = saved_state(home)
            click_next_mode(screen, origin, pixels)
            time.sleep(5)
            check(saved_state(home) == restored, "the change was saved before the quit: the comparisons ran")
            status = application.end(signal.SIGTERM)
            check(status == 0, f"SIGTERM ended the application with status {status}, not a clean quit")
        elif scenario == "disk-full":
            # The write three to four seconds after the change fails: logged, and told in the window.
            click_next_mode(screen, origin, pixels)
            wait_until(lambda: failed_writes_logged(home), 30, "no failed write of the settings file was logged")
            wait_until(lambda: notice_shows(screen, origin), 20, "the failed write showed no notice in the window")
            with open(settings_path, "rb") as f:
                check(f.read() == stored, "the settings file changed though no write could succeed")
            # Room again: the quit's write takes the change the failed one could not.
            application.lift_file_size_limit()
            status = application.end(signal.SIGTERM)
            check(status == 0, f"SIGTERM ended the application with status {status}, not a clean quit")
        elif scenario == "disk-full-at-quit":
            click_next_mode(screen, origin, pixels)
            status = application.end(signal.SIGTERM)
            check(status == 0, f"SIGTERM ended the application with status {status}, not a clean quit")
            check(failed_writes_logged(home), "the quit's failed write of the settings file was not logged")
            with open(settings_path, "rb") as f:
                check(f.read() == stored, "the settings file changed though no write could succeed")
        elif scenario == "term-before-audio":
            status = application.end(signal.SIGTERM)
            check(status == 0, f"SIGTERM ended the application with status {status}, not a clean quit")
        elif scenario == "change-int":
            change_state(screen, origin, pixels)
            status = application.end(signal.SIGINT)
            check(status == 0, f"SIGINT ended the application with status {status}, not a clean quit")
        elif scenario == "lose-display":
            change_state(screen, origin, pixels)
            print("lose-display: the X server is killed on purpose (its launcher may say so)")
            os.kill(x_server_pid(), signal.SIGKILL)
            application.wait()
        elif scenario == "keep-running":
            path = os.path.join(home, SETTINGS)
            restored = saved_state(home), file_identity(path)
            time.sleep(5)
            check(file_identity(path) == restored[1], "the settings file was written before anything changed")
            changing = time.monotonic()
            change_state(screen, origin, pixels)
            deadline = time.monotonic() + 20
            while saved_state(home) == restored[0] and time.monotonic() < deadline:
                time.sleep(0.05)
            check(saved_state(home) != restored[0], "the changed state was not saved within 20 s of the change")
            # Three to four seconds after the change on a quiet machine: at the next comparison (once a
            # second), the settings file takes it, and writes itself three seconds later. Only the
            # delay is checked; how much later a busy machine gets to it is no verdict on the
            # application (the 20 s above only ends the wait).
            after = time.monotonic() - changing
            print(f"keep-running: the change was written {after:.1f} s after the mouse began it")
            check(after >= 2.9, f"the change was written {after:.1f} s after it began, before the settings file's delay")
            written = file_identity(path)
            time.sleep(6)
            check(file_identity(path) == written, "the settings file was written again while nothing changed")
            check(application.running(), "the application ended on its own")
            application.end(signal.SIGKILL)
        return 0
    except Failure as failure:
        application.close()
        print(f"{scenario}: {failure}", file=sys.stderr)
        with open(application.log_path, "rb") as log:
            lines = log.read().decode(errors="replace").splitlines()
        print("\n".join([f"{scenario}: the application's last output:"] + lines[-20:]), file=sys.stderr)
        return 1
    finally:
        application.close()


# -------------------------------------------------------------------------------------------------
# The runs

def run_on_display(scenario, executable, home):
    status = standalone_display.run_on_display(__file__, scenario, executable, home,
                                               environment=standalone_display.NO_DEVICE_OPENING)
    check(status == 0, f"{scenario}: failed (above)")


def fresh_home(work, name):
    home = os.path.join(work, name)
    os.makedirs(os.path.join(home, "support", "Tovren"))
    # No audio device: the state is what is tested, and a machine's own card stays silent.
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(standalone_display.NO_DEVICE_ASOUNDRC)
    return home


def main(executable):
    if not os.access(executable, os.X_OK):
        print(f"no standalone application at {executable}: skipped")
        return 77
    for tool in ("xdotool", "import"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed: skipped")
            return 77

    with tempfile.TemporaryDirectory() as work:
        def run(scenario, home):
            run_on_display(scenario, executable, home)

        def check_changed(home, when, before):
            state = saved_state(home)
            check(state is not None, f"{when}: no state was saved")
            check(state[0] != before[0], f"{when}: the Rate knob's move was not saved ({state[0]})")
            check(state[1] != before[1], f"{when}: the phaser mode's change was not saved ({state[1]})")
            return state

        try:
            baseline = fresh_home(work, "baseline")
            run("close", baseline)
            defaults = saved_state(baseline)
            check(defaults is not None, "the close button saved no state")
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

        def terminated():
            home = fresh_home(work, "terminated")
            run("term", home)
            changed = check_changed(home, "SIGTERM after a change", defaults)
            # Restarted, the same moves again, and Ctrl-C: one more step from the restored state, the
            # third mode and a faster rate, where a restart that restored nothing would give the
            # first run's values again.
            run("change-int", home)
            again = saved_state(home)
            check(again is not None and again[0] != changed[0] and again[1] != changed[1],
                  f"restarted, changed again and ended by SIGINT: the state is {again}, not one step past {changed}:"
                  " the restart restored nothing, or SIGINT saved nothing")

        def saved_from(name):
            """A home started from the state the close button saved, as the application writes it."""
            home = fresh_home(work, name)
            shutil.copytree(os.path.join(baseline, ".config"), os.path.join(home, ".config"))
            return home

        def quit_at_once():
            # A change and SIGTERM with the comparisons stopped: the quit itself must save it.
            home = saved_from("quick-term")
            run("quick-term", home)
            state = saved_state(home)
            check(state is not None and state[1] != defaults[1],
                  f"SIGTERM after a change, nothing saved before: the phaser mode's change was not saved ({state})")

        def disk_full():
            home = saved_from("disk-full")
            pad_settings(home)
            run("close", home)   # as the application writes the padded file: a quit with nothing changed
            check(padding_kept(home), "the application did not keep a value of the settings file it does not use")
            run("disk-full", home)
            state = saved_state(home)
            check(state is not None and state[1] != defaults[1],
                  f"the change made while the disk was full was not written once it had room ({state})")
            check(padding_kept(home), "the settings file lost a value when written again")
            check(len(failed_writes_logged(home)) >= 1, "no failed write was logged")

            home = saved_from("disk-full-at-quit")
            pad_settings(home)
            run("close", home)
            run("disk-full-at-quit", home)

        def running():
            # Started from a state restored and saved once, as the application writes it: its first
            # restore fills in what the state it restores leaves out.
            home = saved_from("running")
            run("close", home)
            run("keep-running", home)
            check_changed(home, "killed after the change was saved", defaults)

        def display_lost():
            home = fresh_home(work, "display-lost")
            run("lose-display", home)
            check_changed(home, "the display lost after a change", defaults)

        def at_the_edge():
            home = saved_from("at-the-edge")
            path = os.path.join(home, SETTINGS)
            tree = ET.parse(path)
            for name in ("windowX", "windowY"):
                value = tree.getroot().find(f"VALUE[@name='{name}']")
                check(value is not None, f"the close button saved no {name}")
                value.set("val", "100000")
            tree.write(path)
            run("edge", home)

        def before_the_device():
            # Quit before the application opened its device: the device the user chose stays chosen.
            home = saved_from("before-the-device")
            path = os.path.join(home, SETTINGS)
            tree = ET.parse(path)
            setup = tree.getroot().find("VALUE[@name='audioSetup']")
            if setup is None:
                setup = ET.SubElement(tree.getroot(), "VALUE", name="audioSetup")
            setup.attrib.pop("val", None)
            for child in list(setup):
                setup.remove(child)
            ET.SubElement(setup, "DEVICESETUP", deviceType="ALSA", audioOutputDeviceName=CHOSEN_DEVICE,
                          audioInputDeviceName="")
            tree.write(path)
            run("term-before-audio", home)
            kept = ET.parse(path).getroot().find("VALUE[@name='audioSetup']/DEVICESETUP")
            check(kept is not None and kept.get("audioOutputDeviceName") == CHOSEN_DEVICE,
                  "a quit before the device was opened did not keep the device chosen in the settings file: "
                  + (ET.tostring(kept).decode() if kept is not None else "no setup"))

        failures = 0
        for case in (terminated, quit_at_once, running, display_lost, at_the_edge, disk_full, before_the_device):
            try:
                case()
            except Failure as failure:
                print(failure, file=sys.stderr)
                failures += 1

    if failures:
        return 1
    print("standalone state: kept at SIGTERM and restored, saved soon after a change, kept when the display goes;"
          " a window placed past the display's edge opens on it; a write that fails is logged and told, and the"
          " next one takes the change; the device chosen stays chosen through a quit before it was opened")
    return 0

if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
