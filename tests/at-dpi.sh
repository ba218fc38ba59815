#!/bin/sh
# Runs a command with Wine's screen DPI (LogPixels) set to $1, and puts 96 back afterwards.
set -u
here=$(dirname "$0")
dpi=$1
shift
set_dpi() {
    "$here/wine-run.sh" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f > /dev/null
}
set_dpi "$dpi"
"$@"
rc=$?
set_dpi 96
exit $rc
