#!/bin/sh
# Runs COMMAND in a network namespace of its own, whose loopback has port 23 and the name server's port
# free, and with a folder of X sockets of its own, so that tests that serve them or start X servers
# run beside each other; with --screen also on a virtual screen of its own (DISPLAY_FILE names it), for
# tests that drive a window with X events.
#   private.sh [--screen] COMMAND [ARG...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ANNOUNCER_PRIVATE_NETWORK:-}" ]; then
    # Root of the tests' own user namespace (test.sh) makes the network namespace alone; anybody else
    # needs a user namespace with it.
    [ "$(id -u)" = 0 ] && new=-nm || new=-rnm
    mkdir -p /tmp/.X11-unix 2> /dev/null || true
    exec env ANNOUNCER_PRIVATE_NETWORK=1 unshare $new sh "$0" "$@"
fi
unset ANNOUNCER_PRIVATE_NETWORK
ip link set lo up
# X servers listen in the network namespace (abstract sockets) and in this folder: both our own.
mount -t tmpfs -o mode=1777 x11-sockets /tmp/.X11-unix
# And each compiles its keymap into a file named after its display number in this folder: servers of
# tests beside each other all have number 0, and one would read or remove another's half-written file.
if [ -d /var/lib/xkb ]; then
    mount -t tmpfs -o mode=755 compiled-keymaps /var/lib/xkb
fi
if [ "${1:-}" = --screen ]; then
    shift
    screen=$(mktemp -d)
    trap '"$here/xvfb.sh" stop "$screen/display"; rm -rf "$screen"' EXIT
    "$here/xvfb.sh" start "$screen/display" > /dev/null
    export DISPLAY_FILE="$screen/display"
    "$@"
else
    exec "$@"
fi
