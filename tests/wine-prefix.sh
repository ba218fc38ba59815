#!/bin/sh
# Makes a fresh Wine prefix for one test run (setup), or ends its Wine server (cleanup).
# Output goes to files: a Wine server inherits open descriptors and would hold a pipe open.
set -eu
case "$1" in
setup)
    rm -rf "$WINEPREFIX"
    wineboot -i > "$WINEPREFIX.log" 2>&1
    wineserver -w
    ;;
cleanup)
    wineserver -k > /dev/null 2>&1 || true
    ;;
esac
