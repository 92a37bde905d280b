#!/usr/bin/env python3
"""The Standalone application stores only the window size the user chose, never one it forced.

Each opening runs the built application on a virtual display of its own (scripts/with-virtual-display.sh,
its size from TOVREN_VIRTUAL_SCREEN) with a temporary HOME (the application's own settings file) and
support folder (global.settings, whose EDITOR_SCALE_FACTOR is the window's scale) and no audio device.
A desktop scale of 2 is served as JUCE 7 on Linux reads it: the XSETTINGS value Gdk/WindowScalingFactor,
from xsettingsd, with the desktop's work area published on the root window (by the window manager, or
else by xprop as one does). Every opening waits until the editor shows at one size for a while, checks
that size on the screen and closes the window with its close button, as a user does; then the stored
factor is read.
  laptop     1280 x 720, no window manager, 200 % stored: the editor opens at the 150 % that fits, and
             200 % stays stored for the next larger display;
  hidpi      2560 x 1440 at a desktop scale of 2 (1280 x 720 in the desktop's units), no window manager,
             200 % stored: the same;
  reopened   2560 x 1440 at a desktop scale of 2 with 150 % stored, which fits, each opening started
             where the window was closed on a 1920 x 1080 display at 100 %: ten openings in a row under
             openbox, and three under a window manager that answers late (each request carried out
             0.2 s after the one before, in order, as a busy one may), each show the editor at exactly
             150 % and leave 150 % stored.

Usage: standalone_window_size.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application, or one of xdotool, ImageMagick's import,
xsettingsd, xprop and openbox missing).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

import standalone_display
from standalone_display import Failure, check, xdotool

BASE_SIZE = (746, 431)
CLOSE_BUTTON = (-16, -43)    # from the editor's top right corner, in JUCE's title bar (desktop units)
GLOBAL_SETTINGS = os.path.join("support", "Tovren", "global.settings")
SETTINGS = os.path.join(".config", "Tovren.settings")   # the application's own: where its window was
STEADY_SECONDS = 2.0         # the editor's size must hold this long before it counts
REOPENINGS = 10              # under openbox
LATE_REOPENINGS = 3          # under the late window manager, where each opening meets the late answers
LATE_ANSWER_SECONDS = 0.2    # how long the late window manager takes over each request


def stored_factor(home):
    """The stored EDITOR_SCALE_FACTOR, or None when the file or the key is missing."""
    path = os.path.join(home, GLOBAL_SETTINGS)
    if not os.path.exists(path):
        return None
    value = ET.parse(path).getroot().get("EDITOR_SCALE_FACTOR")
    return None if value is None else float(value)


def window_position(home):
    """(windowX, windowY) as the application saved them when its window was closed."""
    root = ET.parse(os.path.join(home, SETTINGS)).getroot()
    values = [root.find(f"VALUE[@name='{name}']") for name in ("windowX", "windowY")]
    check(all(value is not None for value in values), "the close button saved no window position")
    return tuple(value.get("val") for value in values)


def set_window_position(home, position):
    path = os.path.join(home, SETTINGS)
    tree = ET.parse(path)
    for name, value in zip(("windowX", "windowY"), position):
        tree.getroot().find(f"VALUE[@name='{name}']").set("val", value)
    tree.write(path)


def store_factor(home, factor):
    """Sets the stored factor as the menu leaves it, keeping the file's other settings."""
    path = os.path.join(home, GLOBAL_SETTINGS)
    tree = ET.parse(path)
    tree.getroot().set("EDITOR_SCALE_FACTOR", repr(factor))
    tree.write(path)


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

class Screen(standalone_display.Screen):
    def editor_bounds_now(self):
        """(left, top, width, height) of the editor on the screen now; None when none shows."""
        return self.editor_bounds(self.grab())


def publish_work_area(screen):
    """Sets the root window's _NET_WORKAREA to the whole screen, as a window manager does: JUCE reads
    each display's scale only for the displays it finds through RandR, which it asks only where
    _NET_WORKAREA is set. For the runs without a window manager, or with the late one."""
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


class WindowManager:
    """openbox on this display, once it has taken the display over (it then publishes the work area),
    with a home of its own (the default configuration)."""

    def __init__(self, work):
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=work))
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            check(self.process.poll() is None, "openbox ended as it started")
            said = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"],
                                  capture_output=True, text=True, timeout=30).stdout
            if "window id" in said and "_NET_WORKAREA(CARDINAL)" in said:
                return
            time.sleep(0.1)
        self.close()
        raise Failure("openbox did not take the display within 30 s")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class LateWindowManager:
    """A window manager that answers late, as a busy one may at a window's start: it takes over the
    display's windows, maps them at once, and carries out the requests to move, resize and restack
    that a window made before it was mapped in the order they came, one every LATE_ANSWER_SECONDS
    (later ones once those are done). An application reading its window's size meanwhile gets a size
    it asked for before. Runs as a process of its own (this script with --late-window-manager)."""

    def __init__(self, work):
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--late-window-manager"],
                                        stdout=subprocess.PIPE, text=True)
        said = self.process.stdout.readline().strip()
        if said != "managing":
            self.close()
            raise Failure(f"the late window manager did not take the display ({said or 'it ended'})")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def run_late_window_manager():
    import ctypes
    import ctypes.util

    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XPending.argtypes = [ctypes.c_void_p]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XFlush.argtypes = [ctypes.c_void_p]

    class ConfigureRequest(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong),
                    ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("above", ctypes.c_ulong), ("detail", ctypes.c_int),
                    ("value_mask", ctypes.c_ulong)]

    class MapRequest(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong)]

    class WindowChanges(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("sibling", ctypes.c_ulong), ("stack_mode", ctypes.c_int)]

    xlib.XConfigureWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.POINTER(WindowChanges)]

    # A request for a window gone since is refused by the server: no reason to end (Xlib's own handler exits).
    error_handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore_errors = error_handler_type(lambda display, error: 0)
    xlib.XSetErrorHandler(ignore_errors)

    display = xlib.XOpenDisplay(None)
    if not display:
        print("no display", flush=True)
        return 1
    substructure_redirect, substructure_notify = 1 << 20, 1 << 19
    xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), substructure_redirect | substructure_notify)
    xlib.XSync(display, 0)
    print("managing", flush=True)

    map_request, configure_request = 20, 23
    event = ctypes.create_string_buffer(192)    # an XEvent
    waiting, mapped = [], set()
    next_answer = time.monotonic()
    while True:
        while xlib.XPending(display):
            xlib.XNextEvent(display, event)
            kind = ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0]
            if kind == configure_request:
                request = ConfigureRequest.from_buffer_copy(event.raw[:ctypes.sizeof(ConfigureRequest)])
                changes = WindowChanges(request.x, request.y, request.width, request.height,
                                        request.border_width, request.above, request.detail)
                answer = (lambda w=request.window, m=request.value_mask, c=changes:
                          xlib.XConfigureWindow(display, w, m & 0x7f, ctypes.byref(c)))
                if request.window in mapped and not waiting:
                    answer()
                    xlib.XFlush(display)
                else:
                    waiting.append(answer)
            elif kind == map_request:
                request = MapRequest.from_buffer_copy(event.raw[:ctypes.sizeof(MapRequest)])
                xlib.XMapWindow(display, request.window)
                xlib.XFlush(display)
                mapped.add(request.window)
        now = time.monotonic()
        if waiting and now >= next_answer:
            waiting.pop(0)()
            xlib.XFlush(display)
            next_answer = now + LATE_ANSWER_SECONDS
        time.sleep(0.01)


def on_display(executable, work, scale, expected_width, expected_height, window_manager):
    """Opens the application, waits for the editor at a steady size and closes it with the close button.
    Fails when the steady size is not the one expected (in screen pixels)."""
    screen = Screen(work)
    manager = {"openbox": WindowManager, "late": LateWindowManager}[window_manager](work) if window_manager != "none" else None
    if window_manager != "openbox":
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
            seen = screen.editor_bounds_now()
            if seen is None or seen != bounds:
                bounds, since = seen, now
            elif now - since >= STEADY_SECONDS:
                break
            time.sleep(0.25)

        left, top, width, height = bounds
        check((width, height) == (expected_width, expected_height),
              f"the editor shows at {width}x{height} pixels, not {expected_width}x{expected_height}")
        # Under openbox a click can reach a window still taking the focus it was given and be lost: the
        # button is clicked again while the application runs (the size checked above is what is tested).
        status = None
        for click in range(3):
            xdotool("mousemove", left + width + CLOSE_BUTTON[0] * scale, top + CLOSE_BUTTON[1] * scale, "click", 1)
            try:
                status = application.wait(timeout=20)
                break
            except subprocess.TimeoutExpired:
                pass
        check(status is not None, "the application did not end within 20 s of each of 3 clicks on its close button")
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
        if manager is not None:
            manager.close()


# -------------------------------------------------------------------------------------------------
# The runs

def open_and_close(executable, home, screen, scale, factor_shown, window_manager="none"):
    """One opening on a display of the given size and desktop scale; the editor must show at the factor."""
    width, height = int(BASE_SIZE[0] * factor_shown), int(BASE_SIZE[1] * factor_shown)   # opened truncated
    work = tempfile.mkdtemp(dir=home)
    arguments = [executable, work, scale, width * scale, height * scale, window_manager]
    try:
        environment = dict(standalone_display.NO_DEVICE_OPENING, TOVREN_VIRTUAL_SCREEN=screen)
        status = standalone_display.launch_on_display(__file__, arguments, home, 180, environment, what="the opening")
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
        f.write(standalone_display.NO_DEVICE_ASOUNDRC)
    # A first opening writes global.settings as the application writes it; then the factor is set in it.
    open_and_close(executable, home, "1920x1080", 1, 1.0)
    store_factor(home, factor)
    return home


def main(executable):
    if not os.access(executable, os.X_OK):
        print(f"no standalone application at {executable}: skipped")
        return 77
    for tool in ("xdotool", "import", "xsettingsd", "xprop", "openbox"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed: skipped (Debian packages xdotool, imagemagick, xsettingsd, x11-utils,"
                  " openbox)")
            return 77

    failures = 0
    with tempfile.TemporaryDirectory() as work:
        def forced(name, screen, scale):
            home = fresh_home(work, name, executable, 2.0)
            open_and_close(executable, home, screen, scale, 1.5)
            check(stored_factor(home) == 2.0, f"opened at the 150 % the display allows, the window stored"
                                              f" {stored_factor(home)}, not the 2.0 chosen")

        def reopened(window_manager, openings):
            home = fresh_home(work, f"reopened-{window_manager}", executable, 1.5)
            # Each opening starts where the window was closed on the larger display at 100 %: JUCE's window
            # is then moved onto this display in steps as it is laid out, each step a request of its own.
            position = window_position(home)
            for opening in range(1, openings + 1):
                try:
                    set_window_position(home, position)
                    open_and_close(executable, home, "2560x1440", 2, 1.5, window_manager)
                    check(stored_factor(home) == 1.5, f"the window stored {stored_factor(home)}, not the 1.5 chosen")
                except Failure as failure:
                    raise Failure(f"opening {opening} of {openings}: {failure}")

        cases = (("a 1280 x 720 display with 200 % stored", lambda: forced("laptop", "1280x720", 1)),
                 ("2560 x 1440 at a desktop scale of 2 with 200 % stored", lambda: forced("hidpi", "2560x1440", 2)),
                 ("2560 x 1440 at a desktop scale of 2 under openbox, reopened at a chosen 150 %",
                  lambda: reopened("openbox", REOPENINGS)),
                 ("2560 x 1440 at a desktop scale of 2 under a window manager that answers late, reopened at a"
                  " chosen 150 %", lambda: reopened("late", LATE_REOPENINGS)))
        for name, case in cases:
            try:
                case()
            except Failure as failure:
                print(f"{name}: {failure}", file=sys.stderr)
                failures += 1

    if failures:
        return 1
    print("standalone window size: a size the display or the desktop's scale forced is never stored;"
          f" a chosen 150 % comes back at 150 % in {REOPENINGS} of {REOPENINGS} openings under openbox and"
          f" {LATE_REOPENINGS} of {LATE_REOPENINGS} under a window manager that answers late")
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 8 and sys.argv[1] == "--on-display":
        sys.exit(on_display(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]),
                            sys.argv[7]))
    if len(sys.argv) == 2 and sys.argv[1] == "--late-window-manager":
        sys.exit(run_late_window_manager())
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(1)
    sys.exit(main(sys.argv[1]))
