#!/bin/sh
# Installs what is missing, builds everything and runs every test.
# The tests run in a private network namespace, where they may bind port 23 on loopback.
set -eu
. "$(dirname "$0")/setup.sh"
install_missing
build_all
cd "$BUILD/native"
# Tests that mostly wait run beside each other, six at once, each on a loopback and screen of its own
# (the Windows ones each in a Wine place of its own: there are six).
exec unshare -rn sh -c 'ip link set lo up && exec ctest --output-on-failure -j6'
