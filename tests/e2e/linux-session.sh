#!/bin/sh
# Runs COMMAND for the Linux edition's tests in a private D-Bus session (where the accessibility bus
# and the keyring live) with a scratch home, on the virtual screen DISPLAY_FILE names. A keyring
# daemon, unlocked, serves the Secret Service; with NO_KEYRING=1 none is reachable at all (the bus
# can start only the accessibility services).
#   linux-session.sh COMMAND [ARG...]
set -eu
# Before the bus starts: services it starts on demand (the keyring's unlock prompt) show on this screen.
if [ -n "${DISPLAY_FILE:-}" ] && [ -f "$DISPLAY_FILE" ]; then
    DISPLAY=$(cat "$DISPLAY_FILE")
    export DISPLAY
fi
if [ -z "${ANNOUNCER_PRIVATE_SESSION:-}" ]; then
    # The scratch home before the bus: what the bus starts (the accessibility bus, whose socket lies
    # under the home or the runtime folder) is this session's alone, beside other tests' sessions.
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    mkdir -m 700 "$home/run"
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
    if [ "${NO_KEYRING:-}" = 1 ]; then
        bus=$(mktemp -d)
        trap 'rm -rf "$home" "$bus"' EXIT
        mkdir "$bus/services"
        cp /usr/share/dbus-1/services/org.a11y.Bus.service "$bus/services/"
        cat > "$bus/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$bus/services</servicedir>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
        env ANNOUNCER_PRIVATE_SESSION=1 dbus-run-session --config-file="$bus/session.conf" -- sh "$0" "$@" && rc=0 || rc=$?
    else
        env ANNOUNCER_PRIVATE_SESSION=1 dbus-run-session -- sh "$0" "$@" && rc=0 || rc=$?
    fi
    exit $rc
fi
home=$HOME
# Every keyring daemon of this session, the one started here and any a test started after it: those
# whose home is this session's scratch home.
end_keyrings() {
    for pid in $(pgrep -u "$(id -u)" gnome-keyring-d || true); do
        if tr '\0' '\n' 2> /dev/null < "/proc/$pid/environ" | grep -qx "HOME=$home"; then
            kill "$pid" 2> /dev/null || true
        fi
    done
}
trap 'end_keyrings; xprop -root -remove AT_SPI_BUS 2> /dev/null || true' EXIT
# The accessibility bus of an earlier session stays named on the screen's root window, and programs
# would look for it there first.
xprop -root -remove AT_SPI_BUS 2> /dev/null || true
if [ "${NO_KEYRING:-}" != 1 ]; then
    # It prints the variables that point at it; the password unlocks the new login keyring.
    for assignment in $(printf 'test' | gnome-keyring-daemon --unlock --components=secrets 2> "$home/keyring.log"); do
        export "$assignment"
    done
fi
"$@"
