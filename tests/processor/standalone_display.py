"""What the Standalone's window tests share on their virtual displays: failures, xdotool, and the
screen, grabbed through ImageMagick's import, with the editor found by its background colour; and
their entry point."""
import os
import shutil
import signal
import subprocess
import sys

EDITOR_BACKGROUND = bytes.fromhex("1c1f24")   # the editor's fill where nothing covers it

SKIPPED = 77
# libjack (jack2 1.9.21) gives each thread it starts a second to run; on a machine too busy to run it
# within that, libjack says so, frees the thread's object and crashes the program when the thread runs
# at last (seen under a full test run on two cores; made at will by starting its thread late). The
# application's end is then libjack's, and the run proves nothing of it: it is made again, from the
# home it was given, up to LIBJACK_TRIES times, and skipped, saying so, when libjack ends every one.
LIBJACK_THREAD_LATE = "JackMessageBuffer::Create cannot start thread"
ENDED_BY_LIBJACK = 75
LIBJACK_TRIES = 3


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


# -------------------------------------------------------------------------------------------------
# What the scripts share around their runs

def skip_reason(executable):
    """Why the window tests cannot run here; None when they can."""
    if not os.access(executable, os.X_OK):
        return f"no standalone application at {executable}: skipped"
    for tool in ("xdotool", "import"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed: skipped"
    return None


# ALSA's configuration for a run that needs no audio device: the default device and the jack device
# (which ALSA's jack plugin configures for every program) name a card that does not exist, so JUCE's
# list of devices holds them and no probe of it reaches a sound server of the machine's.
NO_DEVICE_ASOUNDRC = "pcm.!default {\n    type hw\n    card 99\n}\npcm.!jack {\n    type hw\n    card 99\n}\n"
# The environment of such a run: the application's opening of its device put off past the run (a
# setting for the tests). A device that cannot be opened at the start is told by a notice over the
# editor, which would cover what the runs look at and click.
NO_DEVICE_OPENING = {"TOVREN_STANDALONE_AUDIO_OPEN_DELAY_MS": "600000"}

# Set in a run's environment when its /dev/shm is a private one (see private_shm_prefix).
PRIVATE_SHM = "TOVREN_TEST_PRIVATE_SHM"

_private_shm_prefix = None


def private_shm_prefix():
    """The command prefix that runs a program in a mount namespace of its own on an empty /dev/shm of
    its own, where JACK keeps its registry, shared memory, semaphores and sockets: a JACK server a run
    starts, or kills, leaves the machine's as it found it, and the machine's (or a stale registry a
    killed one left) is out of the run's reach. None where the machine allows no such namespace."""
    global _private_shm_prefix
    if _private_shm_prefix is None:
        prefix = []
        if shutil.which("unshare") is not None:
            prefix = ["unshare", "--mount", "--propagation", "private"]
            if os.geteuid() != 0:
                prefix.insert(1, "--map-root-user")
            prefix += ["sh", "-c", 'mount -t tmpfs -o mode=1777 tovren-test-shm /dev/shm && exec "$@"', "private-shm"]
            try:
                tried = subprocess.run(prefix + ["true"], capture_output=True, timeout=30)
                prefix = prefix if tried.returncode == 0 else []
            except (OSError, subprocess.TimeoutExpired):
                prefix = []
        _private_shm_prefix = prefix
    return _private_shm_prefix or None


def launch_on_display(script, arguments, home, timeout, environment=None, what="the run"):
    """Runs `script --on-display <arguments>` on a virtual display of its own
    (scripts/with-virtual-display.sh), on a /dev/shm of its own where the machine allows it
    (private_shm_prefix; PRIVATE_SHM is then set), with that HOME, the support folder below it and
    environment on top; returns its exit status (125: no display could be started). A run that does
    not end within timeout seconds is a failure, and everything it started goes with it."""
    display = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "with-virtual-display.sh")
    # ALSA_CONFIG_PATH would take ALSA's configuration from elsewhere than the run's own ~/.asoundrc.
    outside = ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY", "XAUTHORITY", "ALSA_CONFIG_PATH", PRIVATE_SHM)
    run_environment = {k: v for k, v in os.environ.items() if k not in outside}
    run_environment.update(HOME=home, QUORVEL_SUPPORT_DIR=os.path.join(home, "support"))
    run_environment.update(environment or {})
    command = ["bash", display, sys.executable, os.path.abspath(script), "--on-display", *[str(a) for a in arguments]]
    prefix = private_shm_prefix()
    if prefix is not None:
        command = prefix + command
        run_environment[PRIVATE_SHM] = "1"
    # A session of its own, ended as a whole: a SIGKILL of the launcher alone would skip its clean-up
    # and leave its X server, the application and any sound server running.
    process = subprocess.Popen(command, env=run_environment, start_new_session=True)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what} did not end within {timeout} s")
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def run_on_display(script, scenario, executable, home, timeout=240, environment=None):
    """Runs `script --on-display <scenario> <executable> <home>` through launch_on_display; returns its
    exit status (SKIPPED when libjack ended the application in every try, see LIBJACK_THREAD_LATE).
    A display that does not start and a run that does not end are failures."""
    as_given = home.rstrip("/") + ".as-given"
    shutil.copytree(home, as_given, symlinks=True)
    try:
        for attempt in range(LIBJACK_TRIES):
            if attempt > 0:
                shutil.rmtree(home)
                shutil.copytree(as_given, home, symlinks=True)
            status = launch_on_display(script, [scenario, executable, home], home, timeout, environment, what=scenario)
            if status == 125:
                raise Failure(f"{scenario}: no virtual display could be started")
            if status != ENDED_BY_LIBJACK:
                return status
            print(f"{scenario}: libjack ended the application (\"{LIBJACK_THREAD_LATE}\": the machine kept its new"
                  f" thread from running for a second); try {attempt + 1} of {LIBJACK_TRIES}")
        print(f"{scenario}: libjack ended the application in each of {LIBJACK_TRIES} tries: the machine is too busy"
              " to judge, skipped")
        return SKIPPED
    finally:
        shutil.rmtree(as_given, ignore_errors=True)


def report_failure(scenario, failure, application):
    """Prints the failure and, where the application was started, its last output once it has ended.
    Returns the run's status: ENDED_BY_LIBJACK where the application had ended by itself after libjack
    said its thread was late, 1 otherwise."""
    print(f"{scenario}: {failure}", file=sys.stderr)
    if application is None:
        return 1
    ended_by_itself = not application.running()
    application.close()
    with open(application.log_path, "rb") as log:
        lines = log.read().decode(errors="replace").splitlines()
    print("\n".join([f"{scenario}: the application's last output:"] + lines[-20:]), file=sys.stderr)
    return ENDED_BY_LIBJACK if ended_by_itself and any(LIBJACK_THREAD_LATE in line for line in lines) else 1


def script_main(usage, on_display, main):
    """A script's entry: `<script> <executable>` runs main, `--on-display` the scenario's part on its display."""
    if len(sys.argv) == 5 and sys.argv[1] == "--on-display":
        sys.exit(on_display(sys.argv[2], sys.argv[3], sys.argv[4]))
    if len(sys.argv) != 2:
        print(usage, file=sys.stderr)
        sys.exit(1)
    sys.exit(main(sys.argv[1]))
