#!/bin/sh
# Installs what is missing, builds everything and runs every test.
# The tests run in a private network namespace, where they may bind port 23 on loopback.
set -eu
. "$(dirname "$0")/setup.sh"
install_missing
generate_test_locales
build_all
cd "$BUILD/native"
# Tests that mostly wait run beside each other, six at once, each on a loopback and screen of its own
# (the Windows ones each in a Wine place of its own: there are six).
log=$BUILD/native/Testing/last-run.log
unshare -rn sh -c 'ip link set lo up && exec ctest --output-on-failure -j6 -O "$0"' "$log" && exit 0 || rc=$?
# A failing test's output stands where it ended, amid the others; a long run is read from its end.
echo "What the failing tests printed:"
awk '/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: .*\*\*\*/ { failed = 1; print; next }
     /^ *(Start +[0-9]+:|([0-9]+\/[0-9]+ )?Test +#[0-9]+:)/ { failed = 0 }
     /^[0-9]+% tests passed/ { failed = 0 }
     failed' "$log"
exit $rc
