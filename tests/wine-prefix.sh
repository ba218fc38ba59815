#!/bin/sh
# Makes a fresh Wine prefix for one test run and keeps its Wine server running (setup), or ends the
# server (cleanup). Wine's processes see the run's virtual screen (DISPLAY_FILE), so that the desktop
# process Wine starts serves windows there. Output goes to files: a Wine server inherits open
# descriptors, and CTest (or any reader of a pipe) would wait for it to exit.
set -eu
if [ -n "${DISPLAY_FILE:-}" ] && [ -f "$DISPLAY_FILE" ]; then
    DISPLAY=$(cat "$DISPLAY_FILE")
    export DISPLAY
fi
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
