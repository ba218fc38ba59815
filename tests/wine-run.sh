#!/bin/sh
# Runs a Windows program under Wine with its output in a file, then shows that output. Window tests
# find their virtual screen in the file the Xvfb fixture wrote.
set -u
if [ -n "${DISPLAY_FILE:-}" ] && [ -f "$DISPLAY_FILE" ]; then
    DISPLAY=$(cat "$DISPLAY_FILE")
    export DISPLAY
fi
log=$(mktemp)
wine "$@" > "$log" 2>&1 < /dev/null
rc=$?
tr -d '\r' < "$log"
rm -f "$log"
exit $rc
