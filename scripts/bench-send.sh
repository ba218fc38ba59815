#!/bin/sh
# Send benchmark: a Send of a 1 MiB, 50,000-row message, from pressing Send to the last byte at the
# test service on port 23, and of a one-line message to the emptied box, with and without the watch
# for a service that refuses the lines; the Windows build under Wine and the Linux edition, each on a private
# virtual screen, in a private network namespace (where port 23 may be bound). Run after a build
# (scripts/test.sh builds everything); RUNS sends each (default 5).
set -eu
if [ -z "${ANNOUNCER_BENCH_NETNS:-}" ]; then
    exec env ANNOUNCER_BENCH_NETNS=1 unshare -rn sh -c 'ip link set lo up && exec sh "$0"' "$0"
fi
. "$(dirname "$0")/setup.sh"
export RUNS="${RUNS:-5}"
private_wine_screen 1024x768x24
echo "Windows build under Wine:"
wine "$BUILD/win64/tests/send_bench.exe" 2> /dev/null | tr -d '\r'
echo "Linux edition:"
# In a session with an unlocked keyring: saving the PIN at the end must not wait for a keyring prompt.
sh "$ROOT/tests/e2e/linux-session.sh" "$BUILD/native/tests/send_bench" 2> /dev/null
