#!/bin/sh
# The Windows tests' Wine, for one test run (setup), or its end (cleanup). One prefix is made fresh and
# copied into places (WINE_SLOTS of them, 6 unless told), each in a namespace of its own (private.sh)
# with a virtual screen and a Wine server: a place's tests see its registry, its screen and its loopback
# (port 23, the name server's port), so tests in different places run beside each other. wine-slot.sh
# runs a test in one place. Output goes to files: a Wine server inherits open descriptors, and CTest
# (or any reader of a pipe) would wait for it to exit.
#   WINEPREFIX=BASE wine-prefix.sh setup|cleanup
set -eu
here=$(cd "$(dirname "$0")" && pwd)
slots=${WINE_SLOTS:-6}
end_slots() {
    for dir in "$WINEPREFIX".slot*; do
        [ -d "$dir" ] || continue
        WINEPREFIX="$dir/prefix" wineserver -k > /dev/null 2>&1 || true
        "$here/xvfb.sh" stop "$dir/display"
        if [ -f "$dir/namespace.pid" ]; then
            kill "$(cat "$dir/namespace.pid")" 2> /dev/null || true
        fi
        rm -rf "$dir"
    done
}
case "$1" in
setup)
    end_slots
    rm -rf "$WINEPREFIX"
    "$here/private.sh" --screen sh -c 'DISPLAY=$(cat "$DISPLAY_FILE") wineboot -i && wineserver -w' \
        > "$WINEPREFIX.log" 2>&1 < /dev/null
    k=0
    while [ $k -lt "$slots" ]; do
        dir="$WINEPREFIX.slot$k"
        mkdir -p "$dir"
        cp -a "$WINEPREFIX" "$dir/prefix"
        # The namespace is held by a process that only waits, once its screen and its server (persistent)
        # run in it.
        setsid "$here/private.sh" sh -c 'echo $$ > "$1/namespace.pid" && "$2/xvfb.sh" start "$1/display" &&
            WINEPREFIX="$1/prefix" wineserver -p && touch "$1/ready" && exec sleep infinity' \
            place "$dir" "$here" > "$dir/place.log" 2>&1 < /dev/null &
        tries=0
        until [ -f "$dir/ready" ]; do
            tries=$((tries + 1))
            [ $tries -le 300 ] || { echo "place $k did not start"; cat "$dir/place.log"; exit 1; }
            sleep 0.1
        done
        k=$((k + 1))
    done
    ;;
cleanup)
    end_slots
    ;;
esac
