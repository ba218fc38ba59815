#!/bin/sh
# Makes the release packages after a build, into build/dist beside SHA256SUMS (scripts/test.sh makes
# them too): the package target of the x86_64 Windows build and of the Linux build.
#   HalvaneAnnouncer-VERSION-setup.exe     per-user installer (NSIS): x86_64 programs on 64-bit Windows,
#                                          i686 ones on 32-bit Windows
#   HalvaneAnnouncer-VERSION-portable.zip  both builds, one folder each, and README.txt
#   halvane-announcer_VERSION-1_amd64.deb  the Linux programs
set -eu
. "$(dirname "$0")/setup.sh"
make_packages
