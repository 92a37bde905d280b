#!/usr/bin/env python3
"""The Standalone application stores only the window size the user chose, never one it forced.

Each opening runs the built application on a virtual display of its own (scripts/with-virtual-display.sh,
its size from TOVREN_VIRTUAL_SCREEN) with a temporary HOME (the application's own settings file) and
support folder (global.settings, whose EDITOR_SCALE_FACTOR is the window's scale) and no audio device.
A desktop scale of 2 is served as JUCE 7 on Linux reads it: the XSETTINGS value Gdk/WindowScalingFactor,
from xsettingsd, with the desktop's work area published on the root window as a window manager does. Every opening waits until the editor shows at one size for a while, checks that size on
the screen and closes the window with its close button, as a user does; then the stored factor is read.
  laptop     1280 x 720, 200 % stored: the editor opens at the 150 % that fits, and 200 % stays stored
             for the next larger display;
  hidpi      2560 x 1440 at a desktop scale of 2 (1280 x 720 in the desktop's units), 200 % stored: the same;
  reopened   2560 x 1440 at a desktop scale of 2 with 150 % stored, which fits: ten openings in a row
             each show the editor at exactly 150 % and leave 150 % stored.

Usage: standalone_window_size.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application, or one of xdotool, ImageMagick's import,
xsettingsd and xprop missing).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

BASE_SIZE = (746, 431)
EDITOR_BACKGROUND = bytes.fromhex("1c1f24")   # the editor's fill where nothing covers it
CLOSE_BUTTON = (-16, -43)    # from the editor's top right corner, in JUCE's title bar (desktop units)
GLOBAL_SETTINGS = os.path.join("support", "Tovren", "global.settings")
STEADY_SECONDS = 2.0         # the editor's size must hold this long before it counts
REOPENINGS = 10


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def stored_factor(home):
    """The stored EDITOR_SCALE_FACTOR, or None when the file or the key is missing."""
    path = os.path.join(home, GLOBAL_SETTINGS)
    if not os.path.exists(path):
        return None
    value = ET.parse(path).getroot().get("EDITOR_SCALE_FACTOR")
    return None if value is None else float(value)


def store_factor(home, factor):
    """Sets the stored factor as the menu leaves it, keeping the file's other settings."""
    path = os.path.join(home, GLOBAL_SETTINGS)
    tree = ET.parse(path)
    tree.getroot().set("EDITOR_SCALE_FACTOR", repr(factor))
    tree.write(path)


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

def xdotool(*arguments):
    subprocess.run(["xdotool", *[str(a) for a in arguments]], check=True, timeout=30)


class Screen:
    def __init__(self, work):
        size = subprocess.run(["xdotool", "getdisplaygeometry"], check=True, capture_output=True,
                              text=True, timeout=30).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.path = os.path.join(work, "screen.rgb")

    def editor_bounds(self):
        """(left, top, width, height) of the editor's background on the screen; None when none shows."""
        subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:" + self.path], check=True, timeout=30)
        with open(self.path, "rb") as f:
            pixels = f.read()
        stride = self.width * 3
        left, top, right, bottom = self.width, None, -1, None
        for y in range(self.height):
            row = pixels[y * stride:(y + 1) * stride]
            first = row.find(EDITOR_BACKGROUND)
            while first >= 0 and first % 3:
                first = row.find(EDITOR_BACKGROUND, first + 1)
            if first < 0:
                continue
            last = row.rfind(EDITOR_BACKGROUND)
            while last >= 0 and last % 3:
                last = row.rfind(EDITOR_BACKGROUND, 0, last + 2)
            left, right = min(left, first // 3), max(right, last // 3)
            top = y if top is None else top
            bottom = y
        if top is None:
            return None
        return left, top, right - left + 1, bottom - top + 1


def publish_work_area(screen):
    """Sets the root window's _NET_WORKAREA to the whole screen, as a window manager does: JUCE reads
    each display's scale only for the displays it finds through RandR, which it asks only where
    _NET_WORKAREA is set. No window manager runs: none would take part in the application's first
    layout, as in the application's other tests."""
    subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                    f"0, 0, {screen.width}, {screen.height}"], check=True, timeout=30)


class DesktopScale:
    """xsettingsd serving Gdk/WindowScalingFactor on this display, once it owns the XSETTINGS selection."""

    def __init__(self, scale, work):
        config = os.path.join(work, "xsettingsd.conf")
        with open(config, "w") as f:
            f.write(f"Gdk/WindowScalingFactor {scale}\n")
        self.process = subprocess.Popen(["xsettingsd", "-c", config], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        said = []
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            said.append(line.rstrip())
            if "Took ownership of selection" in line:
                return
        self.close()
        raise Failure("xsettingsd did not take the XSETTINGS selection: " + " / ".join(said))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()


def on_display(executable, work, scale, expected_width, expected_height):
    """Opens the application, waits for the editor at a steady size and closes it with the close button.
    Fails when the steady size is not the one expected (in screen pixels)."""
    screen = Screen(work)
    publish_work_area(screen)
    desktop_scale = DesktopScale(scale, work) if scale != 1 else None
    log_path = os.path.join(work, "application.log")
    with open(log_path, "ab") as log:
        application = subprocess.Popen([executable], stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 60
        bounds, since = None, None
        while True:
            check(application.poll() is None, "the application ended before its window showed")
            now = time.monotonic()
            check(now < deadline, f"the editor did not show at one size for {STEADY_SECONDS} s within 60 s"
                                  f" (last seen: {bounds})")
            seen = screen.editor_bounds()
            if seen is None or seen != bounds:
                bounds, since = seen, now
            elif now - since >= STEADY_SECONDS:
                break
            time.sleep(0.25)

        left, top, width, height = bounds
        check((width, height) == (expected_width, expected_height),
              f"the editor shows at {width}x{height} pixels, not {expected_width}x{expected_height}")
        xdotool("mousemove", left + width + CLOSE_BUTTON[0] * scale, top + CLOSE_BUTTON[1] * scale, "click", 1)
        try:
            status = application.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("the application did not end within 30 s of a click on its close button")
        check(status == 0, f"the close button ended the application with status {status}, not a clean quit")
        return 0
    except Failure as failure:
        print(f"on the display: {failure}", file=sys.stderr)
        with open(log_path, "rb") as log:
            lines = log.read().decode(errors="replace").splitlines()
        print("\n".join(["the application's last output:"] + lines[-20:]), file=sys.stderr)
        return 1
    finally:
        if application.poll() is None:
            application.kill()
            application.wait()
        if desktop_scale is not None:
            desktop_scale.close()


# -------------------------------------------------------------------------------------------------
# The runs

def open_and_close(executable, home, screen, scale, factor_shown):
    """One opening on a display of the given size and desktop scale; the editor must show at the factor."""
    width, height = int(BASE_SIZE[0] * factor_shown), int(BASE_SIZE[1] * factor_shown)   # opened truncated
    display = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "with-virtual-display.sh")
    environment = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY", "XAUTHORITY")}
    environment.update(HOME=home, QUORVEL_SUPPORT_DIR=os.path.join(home, "support"), TOVREN_VIRTUAL_SCREEN=screen)
    work = tempfile.mkdtemp(dir=home)
    command = ["bash", display, sys.executable, os.path.abspath(__file__), "--on-display", executable, work,
               str(scale), str(width * scale), str(height * scale)]
    try:
        status = subprocess.run(command, env=environment, timeout=180).returncode
    except subprocess.TimeoutExpired:
        raise Failure("the opening did not end within 180 s")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    check(status != 125, "no virtual display could be started")
    check(status == 0, "the opening failed (above)")


def fresh_home(work, name, executable, factor):
    """A home and support folder of their own, with the factor stored in the application's own file."""
    home = os.path.join(work, name)
    os.makedirs(os.path.join(home, "support", "Tovren"))
    # No audio device: the window is what is tested, and a machine's own card stays silent.
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default {\n    type hw\n    card 99\n}\n")
    # A first opening writes global.settings as the application writes it; then the factor is set in it.
    open_and_close(executable, home, "1920x1080", 1, 1.0)
    store_factor(home, factor)
    return home


def main(executable):
    if not os.access(executable, os.X_OK):
        print(f"no standalone application at {executable}: skipped")
        return 77
    for tool in ("xdotool", "import", "xsettingsd", "xprop"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed: skipped (Debian packages xdotool, imagemagick, xsettingsd, x11-utils)")
            return 77

    failures = 0
    with tempfile.TemporaryDirectory() as work:
        def forced(name, screen, scale):
            home = fresh_home(work, name, executable, 2.0)
            open_and_close(executable, home, screen, scale, 1.5)
            check(stored_factor(home) == 2.0, f"opened at the 150 % the display allows, the window stored"
                                              f" {stored_factor(home)}, not the 2.0 chosen")

        def reopened():
            home = fresh_home(work, "reopened", executable, 1.5)
            for opening in range(1, REOPENINGS + 1):
                try:
                    open_and_close(executable, home, "2560x1440", 2, 1.5)
                    check(stored_factor(home) == 1.5, f"the window stored {stored_factor(home)}, not the 1.5 chosen")
                except Failure as failure:
                    raise Failure(f"opening {opening} of {REOPENINGS}: {failure}")

        cases = (("a 1280 x 720 display with 200 % stored", lambda: forced("laptop", "1280x720", 1)),
                 ("2560 x 1440 at a desktop scale of 2 with 200 % stored", lambda: forced("hidpi", "2560x1440", 2)),
                 ("2560 x 1440 at a desktop scale of 2, reopened at a chosen 150 %", reopened))
        for name, case in cases:
            try:
                case()
            except Failure as failure:
                print(f"{name}: {failure}", file=sys.stderr)
                failures += 1

    if failures:
        return 1
    print("standalone window size: a size the display or the desktop's scale forced is never stored;"
          f" a chosen 150 % comes back at 150 % in {REOPENINGS} of {REOPENINGS} openings")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "--on-display":
        sys.exit(on_display(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])))
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(1)
    sys.exit(main(sys.argv[1]))
