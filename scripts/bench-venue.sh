#!/bin/sh
# Venue benchmark: announce-send with its default flags to 1,000 and 10,000 services on loopback
# addresses, 5% of them silent, against one silent host alone: wall time, peak resident memory, peak
# thread count and open files of the sender; then a 16 MiB message to 32 services that never read. In
# a private network namespace (every 127.x.y.z binds there), with enough open files for the services.
# Run after a build (scripts/test.sh builds everything); it takes about three minutes.
set -eu
. "$(dirname "$0")/setup.sh"
exec unshare -rn sh -c 'ip link set lo up && ulimit -n $(ulimit -Hn) && exec python3 "$0" "$1"' \
    "$ROOT/tests/bench/venue_bench.py" "$BUILD/native/tools/announce-send"
