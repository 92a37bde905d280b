#!/usr/bin/env python3
"""The Standalone application tells and survives a restart of the PipeWire server behind ALSA's default
device.

Each run starts a sound server of its own: a private D-Bus session bus, PipeWire with a null sink (no
sound card: WirePlumber's device monitors are switched off) and WirePlumber, all with the run's own
HOME and XDG_RUNTIME_DIR, so their socket and state are the run's alone. The built application runs on
a virtual display of its own (scripts/with-virtual-display.sh) with a ~/.asoundrc of the run's own
that sends ALSA's default device to that server through ALSA's pipewire plugin, as Debian's
pipewire-alsa does for a desktop (never the machine's own ALSA configuration). Once the application's
stream runs in the server, PipeWire and WirePlumber are stopped (SIGTERM) for 10 s and started again:
  within 6 s    the log says which device stopped ('Audio stopped: the ALSA device "default"') and a
                notice covers the editor;
  the outage    the application uses under 25 % of a core, its resident memory grows by under 30 MB
                and it writes fewer than 1,000 lines of output (JUCE's ALSA thread, writing to a
                server that is gone, "recovers" each failed write at once and prints a line for it);
  within 20 s   of the restart the application plays into the new server again (its log says so and
                its stream runs there), or its log says it was not opened again and the notice, which
                then points to the audio settings, shows;
  SIGTERM       ends it within 10 s with exit status 0.
Three runs in a row. The figures of each run are printed, and a failing run prints them all before
it fails.

Usage: standalone_sound_server_restart.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application; PipeWire, WirePlumber, ALSA's pipewire
plugin, dbus-daemon, xdotool or ImageMagick's import missing; or the sound server would not start here).
"""
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import standalone_display
import standalone_keeps_state as keeps
from standalone_display import Failure, check

RUNS = 3
SKIPPED = 77
OUTAGE_SECONDS = 10.0
TOLD_WITHIN_SECONDS = 6.0
BACK_WITHIN_SECONDS = 20.0
TERM_WITHIN_SECONDS = 10.0
MOST_CPU_SHARE = 0.25
MOST_RSS_GROWTH_MB = 30.0
MOST_OUTPUT_LINES = 1000
LOG = os.path.join("support", "Tovren", "Logs", "Tovren.log")
STOPPED_LINE = 'Audio stopped: the ALSA device "default"'
RESTARTED_LINE = 'Audio restarted: the ALSA device "default" is open again.'
NOT_RESTARTED_LINE = 'Audio not restarted: the ALSA device "default"'

# What Debian's pipewire-alsa makes ALSA's default device (its 99-pipewire-default.conf), for this run only.
ASOUNDRC = """# Written by the test: ALSA's default device is this run's PipeWire server, through ALSA's pipewire plugin.
pcm.!default {
    type pipewire
    playback_node "-1"
    capture_node "-1"
}
ctl.!default {
    type pipewire
}
"""

NULL_SINK = """# Written by the test: the server's only sink, with no sound card behind it.
context.objects = [
    { factory = adapter
        args = {
            factory.name   = support.null-audio-sink
            node.name      = tovren-test-sink
            media.class    = Audio/Sink
            audio.position = [ FL FR ]
        }
    }
]
"""

# WirePlumber opens no device of the machine's: the null sink above is all there is.
NO_DEVICE_MONITORS = {
    "main.lua.d": "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n",
    "bluetooth.lua.d": "bluez_monitor.enabled = false\n",
}


def pipewire_alsa_plugin():
    """The path of ALSA's pipewire plugin, or None."""
    for pattern in ("/usr/lib/*/alsa-lib/libasound_module_pcm_pipewire.so", "/usr/lib*/alsa-lib/libasound_module_pcm_pipewire.so"):
        found = glob.glob(pattern)
        if found:
            return found[0]
    return None


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

def end_process(process, signal_number=signal.SIGTERM, timeout=10):
    if process is not None and process.poll() is None:
        process.send_signal(signal_number)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class SoundServer:
    """A private session bus, and PipeWire with WirePlumber on it, for this run's HOME and XDG_RUNTIME_DIR."""

    def __init__(self, work):
        self.work = work
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        self.environment = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        self.pipewire = self.wireplumber = None
        self.starts = 0

    def start(self):
        self.starts += 1
        log = open(os.path.join(self.work, f"pipewire-{self.starts}.log"), "ab")
        self.pipewire = subprocess.Popen(["pipewire"], stdout=log, stderr=subprocess.STDOUT, env=self.environment)
        deadline = time.monotonic() + 20
        while not os.path.exists(os.path.join(os.environ["XDG_RUNTIME_DIR"], "pipewire-0")):
            if self.pipewire.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        self.wireplumber = subprocess.Popen(["wireplumber"], stdout=log, stderr=subprocess.STDOUT, env=self.environment)
        log.close()
        return True

    def stop(self):
        end_process(self.wireplumber)
        end_process(self.pipewire)

    def end(self):
        self.stop()
        end_process(self.bus)

    def objects(self):
        """The server's objects as pw-dump lists them; empty while it does not answer."""
        try:
            dumped = subprocess.run(["pw-dump"], capture_output=True, text=True, timeout=10, env=self.environment)
            return json.loads(dumped.stdout) if dumped.returncode == 0 else []
        except (subprocess.TimeoutExpired, ValueError):
            return []

    def has_sink(self):
        return any(o.get("type") == "PipeWire:Interface:Node" and props(o).get("node.name") == "tovren-test-sink"
                   for o in self.objects())

    def plays(self, pid):
        """Whether an output stream of that process runs in the server (the process is its client's)."""
        objects = self.objects()
        clients = {str(o.get("id")) for o in objects
                   if o.get("type") == "PipeWire:Interface:Client" and str(props(o).get("application.process.id")) == str(pid)}
        return any(o.get("type") == "PipeWire:Interface:Node" and props(o).get("media.class") == "Stream/Output/Audio"
                   and str(props(o).get("client.id")) in clients and (o.get("info") or {}).get("state") == "running"
                   for o in objects)


def props(pipewire_object):
    return ((pipewire_object.get("info") or {}).get("props")) or {}


def wait_for(condition, timeout, what, alive=lambda: None):
    """Polls the condition; alive() raises a Failure of its own when waiting on makes no sense.
    Returns the seconds it took."""
    start = time.monotonic()
    while time.monotonic() < start + timeout:
        alive()
        if condition():
            return time.monotonic() - start
        time.sleep(0.1)
    raise Failure(f"{what} within {timeout} s")


def log_has(home, containing):
    path = os.path.join(home, LOG)
    if not os.path.exists(path):
        return False
    with open(path, "rb") as log:
        return containing in log.read().decode(errors="replace")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")   # utime, stime


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def output_lines(application):
    with open(application.log_path, "rb") as log:
        return log.read().count(b"\n")


def through_the_outage(server, application, home, screen, origin):
    """Stops the server for OUTAGE_SECONDS, measuring; returns the figures and what failed."""
    pid = application.process.pid
    failures = []
    cpu_before, rss_before, lines_before = cpu_seconds(pid), rss_mb(pid), output_lines(application)
    rss_most = rss_before
    told_after = notice_after = None

    server.stop()
    stopped = time.monotonic()
    while time.monotonic() < stopped + OUTAGE_SECONDS:
        check(application.running(), f"the application ended {time.monotonic() - stopped:.1f} s after the server stopped")
        rss_most = max(rss_most, rss_mb(pid))
        if told_after is None and log_has(home, STOPPED_LINE):
            told_after = time.monotonic() - stopped
        if notice_after is None and keeps.notice_shows(screen, origin):
            notice_after = time.monotonic() - stopped
        time.sleep(0.1)
    outage = time.monotonic() - stopped

    figures = {
        "told after s": told_after,
        "notice after s": notice_after,
        "cpu share": (cpu_seconds(pid) - cpu_before) / outage,
        "rss growth MB": rss_most - rss_before,
        "output lines": output_lines(application) - lines_before,
    }
    if told_after is None or told_after > TOLD_WITHIN_SECONDS:
        failures.append(f"the log did not say which device stopped within {TOLD_WITHIN_SECONDS} s")
    if notice_after is None or notice_after > TOLD_WITHIN_SECONDS:
        failures.append(f"no notice showed within {TOLD_WITHIN_SECONDS} s")
    if figures["cpu share"] >= MOST_CPU_SHARE:
        failures.append(f"it used {figures['cpu share']:.0%} of a core while the server was gone")
    if figures["rss growth MB"] >= MOST_RSS_GROWTH_MB:
        failures.append(f"its memory grew by {figures['rss growth MB']:.0f} MB while the server was gone")
    if figures["output lines"] >= MOST_OUTPUT_LINES:
        failures.append(f"it wrote {figures['output lines']} lines while the server was gone")
    return figures, failures


def describe(figures):
    def shown(value):
        return "never" if value is None else (f"{value:.2f}" if isinstance(value, float) else str(value))
    return ", ".join(f"{name} {shown(value)}" for name, value in figures.items())


def on_display(scenario, executable, work):
    home = os.environ["HOME"]
    screen = keeps.Screen(work)
    server = SoundServer(work)
    application = None
    try:
        if not server.start() or not wait_for_sink(server):
            print("the PipeWire server did not start here, skipped; see " + os.path.join(work, "pipewire-1.log"))
            return SKIPPED
        application = keeps.Application(executable, work)
        origin, _ = keeps.wait_for_editor(screen, application)

        def alive():
            check(application.running(), "the application ended")

        wait_for(lambda: server.plays(application.process.pid), 30, "the application's stream did not run in the server", alive)
        check(not keeps.notice_shows(screen, origin), "a notice showed before the server stopped")

        figures, failures = through_the_outage(server, application, home, screen, origin)
        print(f"{scenario}: the outage: {describe(figures)}")
        check(server.start(), "the PipeWire server did not start again")
        restarted = time.monotonic()
        try:
            wait_for(lambda: (log_has(home, RESTARTED_LINE) and server.plays(application.process.pid))
                             or (log_has(home, NOT_RESTARTED_LINE) and keeps.notice_shows(screen, origin)),
                     BACK_WITHIN_SECONDS, "the application neither played again nor told how to start its device", alive)
            print(f"{scenario}: after the restart: "
                  + ("plays again" if log_has(home, RESTARTED_LINE) else "tells how to start the device")
                  + f" after {time.monotonic() - restarted:.2f} s")
        except Failure as failure:
            failures.append(str(failure))

        sent = time.monotonic()
        status = application.end(signal.SIGTERM, timeout=60)
        took = time.monotonic() - sent
        if status != 0:
            failures.append(f"SIGTERM ended the application with status {status}, not a clean quit")
        if took > TERM_WITHIN_SECONDS:
            failures.append(f"the application took {took:.1f} s to end after SIGTERM")
        print(f"{scenario}: ended with status {status} {took:.2f} s after SIGTERM")
        check(not failures, "; ".join(failures))
        return 0
    except Failure as failure:
        return standalone_display.report_failure(scenario, failure, application)
    finally:
        if application is not None:
            application.close()
        server.end()


def wait_for_sink(server):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if server.has_sink():
            return True
        time.sleep(0.1)
    return False


# -------------------------------------------------------------------------------------------------
# The runs

def run(executable, work, index):
    home, environment = pipewire_home(work, f"restart-{index}")
    return standalone_display.run_on_display(__file__, f"run {index}", executable, home, 180, environment)


def pipewire_home(work, name):
    """A run's home in work, with its support folder, the ALSA configuration that plays into the run's
    PipeWire server and that server's configuration; and the environment the run needs for them."""
    home = os.path.join(work, name)
    runtime = os.path.join(home, "run")
    os.makedirs(os.path.join(home, "support", "Tovren"))
    os.makedirs(runtime, mode=0o700)
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(ASOUNDRC)
    config = os.path.join(home, ".config")
    os.makedirs(os.path.join(config, "pipewire", "pipewire.conf.d"))
    with open(os.path.join(config, "pipewire", "pipewire.conf.d", "50-tovren-test-sink.conf"), "w") as f:
        f.write(NULL_SINK)
    for folder, text in NO_DEVICE_MONITORS.items():
        os.makedirs(os.path.join(config, "wireplumber", folder))
        with open(os.path.join(config, "wireplumber", folder, "51-tovren-test.lua"), "w") as f:
            f.write(text)
    environment = {
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": config,
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        # The server's and its clients' own addresses, never the machine's.
        "PIPEWIRE_RUNTIME_DIR": runtime,
        "PIPEWIRE_REMOTE": "pipewire-0",
    }
    return home, environment


def pipewire_skip_reason(executable):
    """Why runs on a PipeWire server of their own, through ALSA's pipewire plugin, with the window looked
    at, cannot be made here; None when they can."""
    if not os.access(executable, os.X_OK):
        return f"no standalone application at {executable}: skipped"
    for tool in ("pipewire", "wireplumber", "pw-dump", "dbus-daemon", "xdotool", "import"):
        if shutil.which(tool) is None:
            return (f"{tool} is not installed (Debian's pipewire, wireplumber, pipewire-bin, dbus-daemon, xdotool, "
                    "imagemagick): skipped")
    if pipewire_alsa_plugin() is None:
        return "ALSA's pipewire plugin (libasound_module_pcm_pipewire.so, Debian's pipewire-alsa) is not installed: skipped"
    return None


def main(executable):
    reason = pipewire_skip_reason(executable)
    if reason is not None:
        print(reason)
        return SKIPPED

    with tempfile.TemporaryDirectory() as work:
        try:
            for index in range(RUNS):
                status = run(executable, work, index)
                if status == SKIPPED:
                    return SKIPPED
                check(status == 0, f"run {index}: failed (above)")
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

    print(f"sound server restart: {RUNS} runs in a row told the stopped device within {TOLD_WITHIN_SECONDS:.0f} s, "
          "stayed light through the outage, played again or told how to, and quit cleanly")
    return 0


if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
