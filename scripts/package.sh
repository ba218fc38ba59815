#!/bin/sh
# Makes the release packages after a build, into build/dist (scripts/test.sh makes them too):
#   HalvaneAnnouncer-0.1.0.1-setup.exe     per-user installer (NSIS): x86_64 programs on 64-bit Windows,
#                                          i686 ones on 32-bit Windows
#   HalvaneAnnouncer-0.1.0.1-portable.zip  both builds, one folder each, and README.txt
#   halvane-announcer_0.1.0.1_amd64.deb    the Linux programs
set -eu
. "$(dirname "$0")/setup.sh"
make_packages
make_linux_package
