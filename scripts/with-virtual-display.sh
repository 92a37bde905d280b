#!/usr/bin/env bash
# Runs a program on a virtual X display of its own (Xvfb, 1920 x 1080, 24 bits) and exits with the
# program's own exit status: 128 + n when signal n ended it, never a status of the clean-up.
#   with-virtual-display.sh <program> [arguments...]
# TOVREN_VIRTUAL_SCREEN=<width>x<height> gives the display another size (e.g. 2560x1440, 1280x720).
# Exits 125, saying why, when no X server could be started: a harness failure, never a pass.
#
# Programs started side by side each get a display no other takes: the server picks the number itself
# (-displayfd) and tells it once it listens. It claims a number by binding the display's abstract
# socket, which only one process can hold, and moves on to the next when another server holds it.
# (xvfb-run -a guesses a number from the lock files and starts a server there; when two guesses meet,
# the losing server dies and its program runs on the winner's display with the wrong cookie.)
# The program's clients find the server's cookie in an authority file of this run's own
# (XAUTHORITY), so a client of any other display's program is refused here.
set -u

if [ $# -eq 0 ]; then
    echo "usage: with-virtual-display.sh <program> [arguments...]" >&2
    exit 125
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/virtual-display.XXXXXX")" || exit 125
server=
program=
# shellcheck disable=SC2317  # run by the traps
finish()
{
    if [ -n "$server" ]; then
        # The server is asked to end and given ten seconds; one that has not ended by then (seen on a
        # machine at a load of 96, half an hour after its SIGTERM) is killed: the program's status
        # stands either way, and no clean-up holds the run.
        kill "$server" 2> /dev/null
        for _ in $(seq 100); do
            kill -0 "$server" 2> /dev/null || break
            sleep 0.1
        done
        kill -s KILL "$server" 2> /dev/null
        wait "$server" 2> /dev/null
    fi
    rm -rf "$work"
}
trap finish EXIT

# A signal for this script goes on to the program, whose status then ends the run; before the
# program starts, it ends the run at once.
# shellcheck disable=SC2317  # run by the traps
forward()   # $1 signal name, $2 its number
{
    if [ -n "$program" ]; then
        kill -s "$1" "$program" 2> /dev/null
    else
        exit $((128 + $2))
    fi
}
trap 'forward HUP 1' HUP
trap 'forward INT 2' INT
trap 'forward TERM 15' TERM

fail()
{
    echo "with-virtual-display: $1" >&2
    if [ -s "$work/server.log" ]; then
        echo "with-virtual-display: the X server's output:" >&2
        sed 's/^/    /' "$work/server.log" >&2
    fi
    exit 125
}

screen="${TOVREN_VIRTUAL_SCREEN:-1920x1080}"
case "$screen" in
    [1-9]*x[1-9]*) case "${screen%%x*}${screen#*x}" in *[!0-9]*) fail "TOVREN_VIRTUAL_SCREEN is not <width>x<height>: $screen" ;; esac ;;
    *) fail "TOVREN_VIRTUAL_SCREEN is not <width>x<height>: $screen" ;;
esac

for tool in Xvfb xauth; do
    command -v "$tool" > /dev/null 2>&1 || fail "$tool is not installed (Debian packages xvfb and xauth)"
done

# The server takes every cookie in its authority file, whichever display the entry names.
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
: > "$work/server.auth"
: > "$work/client.auth"
xauth -q -f "$work/server.auth" add :0 . "$cookie" || fail "xauth could not write the server's cookie"

# -noreset: by default the server resets whenever its last client leaves, and a client connecting
# meanwhile is cut off (it fails to connect, waits for ever, or dies of SIGPIPE at its first write).
# Under ctest -j the window tests' processes come and go on one display all the time.
mkfifo "$work/display" || fail "could not make a pipe in $work"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -noreset -nolisten tcp -auth "$work/server.auth" \
    3> "$work/display" > "$work/server.log" 2>&1 < /dev/null &
server=$!
# The pipe reaches its end without a number when the server exits before it listens.
number=
read -r -t 60 number < "$work/display"
case "$number" in
    '' | *[!0-9]*)
        if kill -0 "$server" 2> /dev/null; then
            fail "the X server gave no display number within 60 s"
        fi
        wait "$server"
        status=$?
        server=
        fail "the X server exited (status $status) before it listened" ;;
esac

export DISPLAY=":$number"
export XAUTHORITY="$work/client.auth"
xauth -q add "$DISPLAY" . "$cookie" || fail "xauth could not write the cookie for display $DISPLAY"

# Run apart from this script so that its signals can be forwarded, with this script's input and
# with SIGINT and SIGQUIT as this script got them (an asynchronous command would ignore both).
(trap - INT QUIT; exec "$@") <&0 &
program=$!
while true; do
    wait "$program"
    status=$?
    # A signal forwarded above interrupts the wait while the program goes on.
    kill -0 "$program" 2> /dev/null || break
done
exit "$status"
