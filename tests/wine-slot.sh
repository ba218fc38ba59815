#!/bin/sh
# Runs COMMAND in a free place of the run's Wine (wine-prefix.sh): its prefix (WINEPREFIX), its screen
# (DISPLAY_FILE) and its namespaces (loopback, X sockets), holding the place for the command's time.
# There are as many places as tests run at once, so one is always free.
#   WINEPREFIX=BASE wine-slot.sh COMMAND [ARG...]
set -eu
base=$WINEPREFIX
# The lock is held by flock itself (-o): Wine's own processes that outlive a test do not inherit it.
# A place taken meanwhile by a test started beside this one answers 75: the next is tried.
slot=0
while [ -d "$base.slot$slot" ]; do
    dir="$base.slot$slot"
    if ! [ -f "$dir/ready" ] || ! kill -0 "$(cat "$dir/namespace.pid")" 2> /dev/null; then
        echo "place $slot of the run's Wine is not running (wine-prefix.sh setup)" >&2
        exit 1
    fi
    holder=/proc/$(cat "$dir/namespace.pid")/ns
    rc=0
    WINEPREFIX="$dir/prefix" DISPLAY_FILE="$dir/display" flock -n -E 75 -o "$dir/lock" \
        nsenter --net="$holder/net" --mount="$holder/mnt" --wd="$PWD" -- "$@" || rc=$?
    [ $rc = 75 ] || exit $rc
    slot=$((slot + 1))
done
echo "no place of the run's Wine is free (more tests at once than WINE_SLOTS)" >&2
exit 1
