#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Idempotent: packages already present are left alone. Runs as root or through sudo.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxkbcommon-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libgl-dev libglu1-mesa-dev mesa-common-dev
    libcurl4-openssl-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libsndfile1-dev libmpg123-dev sox libsox-fmt-mp3
    ladspa-sdk lv2-dev
    liblilv-dev lilv-utils   # an LV2 host through lilv, and lv2info: the LV2 bundle as hosts read it
    nlohmann-json3-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libfftw3-dev libsoxr-dev
    python3-numpy python3-scipy python3-mpmath
    clang libclang-rt-14-dev
    xvfb xauth openbox imagemagick xdotool
    libxtst-dev x11-xkb-utils   # keys typed through the X server on a French keyboard map (setxkbmap)
    procps   # pkill: the display launchers' check stops an X server to see the clean-up's bound
    xsettingsd x11-utils   # a desktop scale served as XSETTINGS on a virtual display; xprop
    weston xwayland   # a rootless XWayland under a headless weston: a display whose pixels the headless host cannot read
    jackd2 libasound2-plugins   # a JACK server (dummy driver) behind ALSA's jack plugin: the Standalone's lost device
    pipewire wireplumber pipewire-alsa dbus-daemon   # a private PipeWire server behind ALSA's pipewire plugin, restarted
    locales   # the sources the tests compile a locale with a decimal comma from
    fonts-inter fonts-league-mono fonts-motoya-l-maruberi fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# On a freshly started machine the system's automatic updates often hold the package manager's lock
# for minutes: apt waits for it (and names the process holding it) instead of failing at once.
lock_timeout_seconds=1200

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
    echo "install-deps: if another apt or dpkg (such as the system's automatic updates) holds the package" \
         "manager's lock, this waits up to $((lock_timeout_seconds / 60)) minutes for it to be released"
    apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout="$lock_timeout_seconds" "$@"; }

    # apt waits for dpkg's lock, not for the package lists' lock that an update takes: wait for
    # that one here, and fail at once on any other error.
    waited=0
    until errors="$(apt_get update -qq 2>&1 >/dev/null)"; do
        echo "$errors" >&2
        if ! grep -q "Could not get lock" <<< "$errors" || (( waited >= lock_timeout_seconds )); then
            echo "install-deps: apt-get update failed" >&2
            exit 1
        fi
        echo "install-deps: waiting for the package lists' lock (held by the process named above)"
        sleep 10
        waited=$((waited + 10))
    done
    # Debian's pipewire-alsa links /etc/alsa/conf.d/99-pipewire-default.conf, which makes PipeWire
    # ALSA's default device for every program on the machine. The tests name PipeWire's device in
    # ALSA configurations of their own: installed for them, the package is diverted away from that
    # link (outside conf.d, so ALSA never reads it), and the machine's default device stays what it
    # was. A machine that already had pipewire-alsa keeps its choice. To make PipeWire the default
    # later: dpkg-divert --package tovren-tests --rename --remove /etc/alsa/conf.d/99-pipewire-default.conf
    if [[ " ${missing[*]} " == *" pipewire-alsa "* ]]; then
        $SUDO dpkg-divert --package tovren-tests --rename \
            --divert /etc/alsa/99-pipewire-default.conf.tovren-diverted \
            --add /etc/alsa/conf.d/99-pipewire-default.conf
    fi
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
