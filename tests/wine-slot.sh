#!/bin/sh
# Runs COMMAND in one place of the run's Wine (wine-prefix.sh): its prefix (WINEPREFIX), its screen
# (DISPLAY_FILE) and its namespaces (loopback, X sockets), holding the place for the command's time.
# The place is the one CTest gave the test (its "wine" resource), else the first one free.
#   WINEPREFIX=BASE wine-slot.sh COMMAND [ARG...]
set -eu
base=$WINEPREFIX
slot=
case "${CTEST_RESOURCE_GROUP_0_WINE:-}" in
id:*) slot=${CTEST_RESOURCE_GROUP_0_WINE#id:}; slot=${slot%%,*} ;;
esac
if [ -z "$slot" ]; then
    k=0
    while [ -d "$base.slot$k" ]; do
        if flock -n "$base.slot$k/lock" true; then
            slot=$k
            break
        fi
        k=$((k + 1))
    done
    slot=${slot:-0}
fi
dir="$base.slot$slot"
if ! [ -f "$dir/ready" ] || ! kill -0 "$(cat "$dir/namespace.pid")" 2> /dev/null; then
    echo "place $slot of the run's Wine is not running (wine-prefix.sh setup)" >&2
    exit 1
fi
export WINEPREFIX="$dir/prefix" DISPLAY_FILE="$dir/display"
# The lock is held by flock itself (-o): Wine's own processes that outlive a test do not inherit it.
holder=/proc/$(cat "$dir/namespace.pid")/ns
exec flock -o "$dir/lock" nsenter --net="$holder/net" --mount="$holder/mnt" --wd="$PWD" -- "$@"
