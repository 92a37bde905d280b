#!/usr/bin/env python3
"""The Standalone application runs on, and quits cleanly, through the PipeWire server's quantum and
rate forced this way and that while it plays.

Each run starts a PipeWire server of its own, as standalone_sound_server_restart.py does (a private
D-Bus session bus, PipeWire with a null sink and WirePlumber, the run's own HOME and
XDG_RUNTIME_DIR; ALSA's default device routed to it through ALSA's pipewire plugin), and the built
application on a virtual display of its own. Once the application's stream runs in the server, the
server's settings are changed (`pw-metadata -n settings 0 ...`), 12 to 14 s apart: the quantum forced
to 64, 1024, 2048 and 4096 and back, then the rate to 96000 and back. The device drops out at some of
them, and the application opens its device again with other blocks, each time letting the old one
go; JUCE 7.0.5's ALSA device, closed under a thread that does not end within its stop time-out,
cancels the thread and the forced unwind aborts the process. The application must run through all of
it, switch its device's blocks once at most for each change (its log's lines that say "now with
blocks of", between one change and the next), hold one device at the end (one output stream of its
own in the server's graph: a device it let go whose thread waited for good in a stream the server no
longer ran stayed there), and SIGTERM must end it within 10 s with exit status 0. The figures of each
run (how often its log says the device was opened again, its streams at the end) are printed.

A run takes about 110 s. TOVREN_PIPEWIRE_QUANTUM_RUNS sets how many are made (RUNS by default).

Usage: standalone_pipewire_quantum.py <the Standalone executable>
Exit status: 0 passed, 1 failed, 77 skipped (no application; PipeWire, WirePlumber, pw-metadata, ALSA's
pipewire plugin, dbus-daemon, xdotool or ImageMagick's import missing; or the sound server would not
start here).
"""
import datetime
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

import standalone_device_loss as loss
import standalone_display
import standalone_keeps_state as keeps
import standalone_sound_server_restart as restart
from standalone_display import Failure, check

RUNS = 1
SKIPPED = 77
CHANGES = [("clock.force-quantum", 64), ("clock.force-quantum", 1024), ("clock.force-quantum", 2048),
           ("clock.force-quantum", 4096), ("clock.force-quantum", 0), ("clock.force-rate", 96000), ("clock.force-rate", 0)]
APART_SECONDS = (12.0, 14.0)
REOPENED = "now with blocks of"


def logged_at(line):
    """When a line of the application's log was written (seconds since the epoch)."""
    stamp = re.match(r"\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})Z\]", line)
    check(stamp is not None, f"a line of the log has no time: {line}")
    return datetime.datetime.strptime(stamp.group(1), "%Y-%m-%dT%H:%M:%S.%f").replace(tzinfo=datetime.timezone.utc).timestamp()


def output_streams(server, pid):
    """The output streams of that process in the server's graph."""
    objects = server.objects()
    clients = {str(o.get("id")) for o in objects
               if o.get("type") == "PipeWire:Interface:Client" and str(restart.props(o).get("application.process.id")) == str(pid)}
    return sum(1 for o in objects if o.get("type") == "PipeWire:Interface:Node" and str(restart.props(o).get("client.id")) in clients
               and restart.props(o).get("media.class") == "Stream/Output/Audio")


def force(server, key, value):
    changed = subprocess.run(["pw-metadata", "-n", "settings", "0", key, str(value)], capture_output=True, text=True,
                             timeout=30, env=server.environment)
    check(changed.returncode == 0, f"pw-metadata did not set {key} to {value}: {changed.stderr.strip()}")


# -------------------------------------------------------------------------------------------------
# On the display (run by with-virtual-display.sh)

def on_display(scenario, executable, work):
    home = os.environ["HOME"]
    screen = keeps.Screen(work)
    server = restart.SoundServer(work)
    application = None
    try:
        if not server.start() or not restart.wait_for_sink(server):
            print("the PipeWire server did not start here, skipped; see " + os.path.join(work, "pipewire-1.log"))
            return SKIPPED
        application = keeps.Application(executable, work)
        keeps.wait_for_editor(screen, application)
        began = time.monotonic()

        def alive():
            check(application.running(), f"the application ended {time.monotonic() - began:.1f} s into the changes"
                                         f" (status {application.process.poll()})")

        restart.wait_for(lambda: server.plays(application.process.pid), 30, "the application's stream did not run in the"
                                                                            " server", alive)
        began = time.monotonic()
        pace = random.Random(scenario)
        changed_at = [time.time()]   # the start, then each change
        for key, value in CHANGES:
            force(server, key, value)
            changed = time.monotonic()
            changed_at.append(time.time())
            apart = pace.uniform(*APART_SECONDS)
            print(f"{scenario}: {changed - began:6.1f} s: {key} {value}, for {apart:.1f} s", flush=True)
            loss.wait_for(lambda: time.monotonic() >= changed + apart, apart + 5, "the clock did not move", alive)

        reopened = loss.log_lines(home, REOPENED)
        sizes = [re.search(REOPENED + r" (\d+)", line).group(1) for line in reopened]
        plays = server.plays(application.process.pid)
        streams = output_streams(server, application.process.pid)
        switched_at = [logged_at(line) for line in reopened]
        switches = [sum(1 for at in switched_at if start <= at < end) for start, end in zip(changed_at, changed_at[1:] + [time.time()])]
        check(max(switches) <= 1, "the device switched its blocks more than once for a change ("
                                  + ", ".join(f"{n} after {'the start' if i == 0 else CHANGES[i - 1]}" for i, n in enumerate(switches)) + ")")
        check(streams == 1, f"the application holds {streams} output streams in the server at the end, not one")
        took = loss.end_cleanly(application)
        print(f"{scenario}: ran through {len(CHANGES)} changes, its device opened again {len(sizes)} times"
              f" (blocks of {', '.join(sizes) or 'none'}), once at most for each, " + ("playing" if plays else "not playing")
              + f" at the end with {streams} output stream; ended with status 0 {took:.2f} s after SIGTERM")
        return 0
    except Failure as failure:
        standalone_display.report_failure(scenario, failure, application)
        log = loss.log_lines(home, "Audio")
        if log:
            print(f"{scenario}: the application's log on its audio:\n" + "\n".join(log[-12:]), file=sys.stderr)
        return 1
    finally:
        if application is not None:
            application.close()
        server.end()


# -------------------------------------------------------------------------------------------------
# The runs

def main(executable):
    reason = restart.pipewire_skip_reason(executable)
    if reason is None and shutil.which("pw-metadata") is None:
        reason = "pw-metadata is not installed (Debian's pipewire-bin): skipped"
    if reason is not None:
        print(reason)
        return SKIPPED

    runs = int(os.environ.get("TOVREN_PIPEWIRE_QUANTUM_RUNS", RUNS))
    with tempfile.TemporaryDirectory() as work:
        try:
            for index in range(runs):
                home, environment = restart.pipewire_home(work, f"quantum-{index}")
                status = standalone_display.run_on_display(__file__, f"run {index + 1} of {runs}", executable, home, 300,
                                                           environment)
                if status == SKIPPED:
                    return SKIPPED
                check(status == 0, f"run {index + 1} of {runs}: failed (above)")
        except Failure as failure:
            print(failure, file=sys.stderr)
            return 1

    print(f"pipewire quantum: in {runs} of {runs} runs the application ran through the quantum forced to 64, 1024, 2048, 4096"
          " and back and the rate to 96000 and back, switching its blocks once at most for each change, held one device at"
          " the end, and quit cleanly")
    return 0


if __name__ == "__main__":
    standalone_display.script_main(__doc__, on_display, main)
