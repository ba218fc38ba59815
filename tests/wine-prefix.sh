#!/bin/sh
# Makes a fresh Wine prefix for one test run and keeps its Wine server running (setup), or ends the
# server (cleanup). Output goes to files: a Wine server inherits open descriptors, and CTest (or any
# reader of a pipe) would wait for it to exit.
set -eu
case "$1" in
setup)
    rm -rf "$WINEPREFIX"
    wineboot -i > "$WINEPREFIX.log" 2>&1 < /dev/null
    wineserver -w
    setsid wineserver -p >> "$WINEPREFIX.log" 2>&1 < /dev/null
    ;;
cleanup)
    wineserver -k > /dev/null 2>&1 || true
    ;;
esac
