#!/bin/sh
# Runs a Windows program under Wine with its output in a file, then shows that output.
set -u
log=$(mktemp)
wine "$@" > "$log" 2>&1
rc=$?
tr -d '\r' < "$log"
rm -f "$log"
exit $rc
