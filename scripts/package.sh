#!/bin/sh
# Makes the release packages from the i686 build, into build/dist (scripts/test.sh makes them too):
#   HalvaneAnnouncer-0.1.0.1-setup.exe     per-user installer (NSIS)
#   HalvaneAnnouncer-0.1.0.1-portable.zip  the same programs and README.txt, unpacked anywhere
set -eu
. "$(dirname "$0")/setup.sh"
make_packages
