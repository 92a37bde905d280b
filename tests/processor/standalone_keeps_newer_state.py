#!/usr/bin/env python3
"""The Standalone application keeps a state of a newer version, which it refuses, in its settings file
until the user changes something.

The settings file (~/.config/Tovren.settings, in a temporary HOME) first gets the state the
application saves on a fresh start, made a newer version's: VERSION 2.0.0 and Dry/Wet at 0.23. Then,
each run on a virtual display of its own (scripts/with-virtual-display.sh) with no audio device:
  looked at   started, its window shown with the notice that tells why the state was not loaded, the
              notice dismissed, the pointer moved over the controls, left for several of the
              application's comparisons of its state with the file's (once a second), and quit by its
              close button: the file still holds the newer state, byte for byte;
  changed     started again from that file, the notice dismissed, the phaser mode's next arrow
              clicked and SIGTERM at once: the file holds this version's state, with the new mode.

Usage: standalone_keeps_newer_state.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application, xdotool or ImageMagick's import).
"""
import os
import re
import signal
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from standalone_display import (EDITOR_BACKGROUND, NO_DEVICE_OPENING, Failure, check, report_failure, run_on_display,
                                script_main, skip_reason, xdotool)
from standalone_keeps_state import (CLOSE_BUTTON, JUCE_BASE64, MODE_NAME_AREA, MODE_NEXT_ARROW, RATE_KNOB,
                                    SETTINGS, Application, Screen, click, decode_juce_base64, editor_origin_in_window,
                                    fresh_home, wait_for_editor)

FRAME_MAGIC = b"VC2!"
# The notice over the editor, relative to the editor's top left corner: its Dismiss bar, which has the
# editor's background colour left and right of its label (where the editor without the notice shows
# the Mod Balance slider), and the label.
DISMISS_BAR = ((220, 330), (420, 520), (350, 380))   # two spans of x, and the rows checked
DISMISS = (373, 364)


def encode_juce_base64(data):
    """The inverse of decode_juce_base64: JUCE's MemoryBlock::toBase64Encoding."""
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(count))


def settings_state(home):
    """The settings file's plug-in state as its bytes (the host-state frame); None when missing."""
    path = os.path.join(home, SETTINGS)
    if not os.path.exists(path):
        return None
    for value in ET.parse(path).getroot().iter("VALUE"):
        if value.get("name") == "filterState":
            return decode_juce_base64(value.get("val"))
    return None


def set_settings_state(home, framed):
    path = os.path.join(home, SETTINGS)
    tree = ET.parse(path)
    value = tree.getroot().find("VALUE[@name='filterState']")
    check(value is not None, "the settings file holds no state")
    value.set("val", encode_juce_base64(framed))
    tree.write(path)


def state_text(framed):
    check(framed[:4] == FRAME_MAGIC, "the saved state is not framed")
    length = int.from_bytes(framed[4:8], "little")
    return framed[8:8 + length].decode()


def framed_state(text):
    data = text.encode()
    return FRAME_MAGIC + len(data).to_bytes(4, "little") + data + b"\0"


def made_newer(framed):
    """The state as a newer version would have saved it: VERSION 2.0.0 and Dry/Wet at 0.23."""
    text = state_text(framed)
    newer, versions = re.subn(r'(<Meta [^>]*VERSION=")[^"]*"', r'\g<1>2.0.0"', text)
    newer, dry_wets = re.subn(r'(<QVXTovrenNode_Main_DryWet [^>]*unmapped_value=")[^"]*"', r'\g<1>0.23"', newer)
    check(versions == 1 and dry_wets == 1, "the saved state has no version or no Dry/Wet to change")
    return framed_state(newer)


def attribute(text, element, name):
    found = ET.fromstring(text).find(element)
    return None if found is None else found.get(name)


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

def dismiss_notice(screen, application, timeout=60):
    """Waits for the notice over the editor and dismisses it; returns once the editor shows whole."""
    origin = editor_origin_in_window()
    stride = screen.width * 3

    def on_the_bar(pixels):
        (left, right), (right_start, right_end), rows = DISMISS_BAR
        for row in rows:
            for first, last in ((left, right), (right_start, right_end)):
                start = ((origin[1] + row) * stride) + (origin[0] + first) * 3
                if pixels[start:start + (last - first) * 3] != EDITOR_BACKGROUND * (last - first):
                    return False
        return True

    deadline = time.monotonic() + timeout
    while not on_the_bar(screen.grab()):
        check(application.running(), "the application ended before its notice showed")
        check(time.monotonic() < deadline, f"no notice showed over the editor within {timeout} s")
        time.sleep(0.25)
    click(origin, DISMISS)
    return wait_for_editor(screen, application)


def on_display(scenario, executable, work):
    screen = Screen(work)
    application = Application(executable, work)
    try:
        if scenario == "close":
            origin, pixels = wait_for_editor(screen, application)
        else:
            # Shown, painted with the notice that tells why the state was not loaded, which the user
            # reads and dismisses.
            origin, pixels = dismiss_notice(screen, application)
        if scenario in ("close", "look"):
            if scenario == "look":
                # Over the controls, as a user looking at the window does, and long enough for several
                # of the application's comparisons (what it writes is also checked after the quit).
                for point in (MODE_NEXT_ARROW, RATE_KNOB, (373, 215), (20, 20)):
                    xdotool("mousemove", origin[0] + point[0], origin[1] + point[1], "sleep", 1)
            click(origin, CLOSE_BUTTON)
            check(application.wait() == 0, "the application did not quit cleanly through its close button")
        elif scenario == "change":
            clicked = time.monotonic()
            click(origin, MODE_NEXT_ARROW)
            before = screen.area(pixels, origin, MODE_NAME_AREA)
            while screen.area_now(origin, MODE_NAME_AREA) == before:
                check(time.monotonic() - clicked < 20, "the mode did not change on screen within 20 s of the click")
            status = application.end(signal.SIGTERM)
            check(status == 0, f"SIGTERM ended the application with status {status}, not a clean quit")
        return 0
    except Failure as failure:
        report_failure(scenario, failure, application)
        return 1
    finally:
        application.close()


# -------------------------------------------------------------------------------------------------
# The runs

def run(scenario, executable, home):
    check(run_on_display(__file__, scenario, executable, home, environment=NO_DEVICE_OPENING) == 0,
          f"{scenario}: failed (above)")


def main(executable):
    reason = skip_reason(executable)
    if reason is not None:
        print(reason)
        return 77

    with tempfile.TemporaryDirectory() as work:
        try:
            home = fresh_home(work, "home")
            run("close", executable, home)
            own = settings_state(home)
            check(own is not None, "the close button saved no state")
            mode = attribute(state_text(own), "App_State/Node_Properties/QVXTovrenNode_Main", "PhaserMode")

            newer = made_newer(own)
            set_settings_state(home, newer)

            run("look", executable, home)
            kept = settings_state(home)
            if kept != newer:
                text = state_text(kept) if kept is not None else "no state"
                raise Failure("looked at and closed, the application replaced the newer version's state in its settings"
                              f" file: {text[:400]}")

            run("change", executable, home)
            changed = settings_state(home)
            check(changed is not None, "changed and ended by SIGTERM: no state was saved")
            text = state_text(changed)
            version = attribute(text, "Meta", "VERSION")
            new_mode = attribute(text, "App_State/Node_Properties/QVXTovrenNode_Main", "PhaserMode")
            check(version != "2.0.0" and new_mode != mode,
                  f"changed and ended by SIGTERM: the file holds version {version} with the mode {new_mode},"
                  f" not this version's state with a mode other than {mode}")
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

    print("standalone newer state: kept byte for byte while the window was only looked at; replaced by this version's"
          " state after a change")
    return 0


if __name__ == "__main__":
    script_main(__doc__, on_display, main)
