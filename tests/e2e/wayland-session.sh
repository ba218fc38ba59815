#!/bin/sh
# Runs COMMAND on a headless Wayland compositor of its own (sway, software-rendered, 1024x768, no X
# server anywhere), with a virtual keyboard on its seat so that windows can take the focus and the
# tests can type. sway refuses to run as root, so the whole session runs as user 4242 in a user namespace
# of its own; in the tests' private network namespace that user may bind port 23 like the rest.
#   wayland-session.sh COMMAND [ARG...]
set -eu
if [ "$(id -u)" = 0 ]; then
    # Only in a network namespace of the tests' own (a mapped root), never the machine's.
    if ! grep -qx ' *0 *0 *4294967295' /proc/self/uid_map; then
        echo 0 > /proc/sys/net/ipv4/ip_unprivileged_port_start
    fi
    # The user needs a name (the session bus asks for it), in this mount namespace only.
    passwd=$(mktemp)
    group=$(mktemp)
    { cat /etc/passwd; echo "operator:x:4242:4242:Operator:/nonexistent:/bin/sh"; } > "$passwd"
    { cat /etc/group; echo "operator:x:4242:"; } > "$group"
    chmod 644 "$passwd" "$group"
    exec unshare -m sh -c 'mount --bind "$1" /etc/passwd && mount --bind "$2" /etc/group && rm "$1" "$2" &&
        shift 2 && exec unshare --map-user=4242 --map-group=4242 sh "$@"' with-operator "$passwd" "$group" "$0" "$@"
fi
run=$(mktemp -d)
unset DISPLAY DISPLAY_FILE
export XDG_RUNTIME_DIR="$run"
cat > "$run/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x768 background #404040 solid_color
focus_follows_mouse no
xwayland disable
for_window [app_id="halvane-announcer"] floating enable
CONF
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$run/sway.conf" > "$run/sway.log" 2>&1 &
sway=$!
keyboard=
trap 'kill $keyboard $sway 2> /dev/null || true; wait 2> /dev/null || true; rm -rf "$run"' EXIT
tries=0
until [ -S "$run/wayland-1" ] && ls "$run"/sway-ipc.*.sock > /dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ] || ! kill -0 $sway 2> /dev/null; then
        echo "the compositor did not start:" >&2
        cat "$run/sway.log" >&2
        exit 1
    fi
    sleep 0.1
done
# As a path: the session inside may have a runtime folder of its own.
export WAYLAND_DISPLAY="$run/wayland-1" SWAYSOCK="$(ls "$run"/sway-ipc.*.sock)" COMPOSITOR_LOG="$run/sway.log" COMPOSITOR_PID=$sway
# The seat's keyboard: without one no window ever gets the keyboard focus. The tests' own
# (WAYLAND_KEYBOARD_EXE) takes keys on a socket; else a wtype that only waits.
if [ -n "${WAYLAND_KEYBOARD_EXE:-}" ]; then
    "$WAYLAND_KEYBOARD_EXE" "$run/keyboard" &
    keyboard=$!
    tries=0
    until [ -S "$run/keyboard" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ] || ! kill -0 $keyboard 2> /dev/null; then
            echo "the keyboard did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
    export KEYBOARD_SOCKET="$run/keyboard"
else
    wtype -s 2650000 > /dev/null 2>&1 &
    keyboard=$!
fi
"$@"
