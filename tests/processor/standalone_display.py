"""What the Standalone's window tests share on their virtual displays: failures, xdotool, and the
screen, grabbed through ImageMagick's import, with the editor found by its background colour; and
their entry point."""
import os
import subprocess
import sys

EDITOR_BACKGROUND = bytes.fromhex("1c1f24")   # the editor's fill where nothing covers it


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def xdotool(*arguments):
    subprocess.run(["xdotool", *[str(a) for a in arguments]], check=True, timeout=30)


class Screen:
    def __init__(self, work):
        size = subprocess.run(["xdotool", "getdisplaygeometry"], check=True, capture_output=True,
                              text=True, timeout=30).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.path = os.path.join(work, "screen.rgb")

    def grab(self):
        """The whole screen's pixels, RGB, 8 bits each."""
        subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:" + self.path], check=True, timeout=30)
        with open(self.path, "rb") as f:
            return f.read()

    def editor_bounds(self, pixels):
        """(left, top, width, height) of the editor's background in the pixels; None when none shows."""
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


def run_script(doc, on_display, main):
    """A window test's entry point: `<script> --on-display <scenario> <executable> <home>` runs one
    scenario on the virtual display the script started (its on_display), `<script> <executable>` the
    whole test (its main); anything else prints the usage (doc) and fails."""
    if len(sys.argv) == 5 and sys.argv[1] == "--on-display":
        sys.exit(on_display(sys.argv[2], sys.argv[3], sys.argv[4]))
    if len(sys.argv) != 2:
        print(doc, file=sys.stderr)
        sys.exit(1)
    sys.exit(main(sys.argv[1]))
