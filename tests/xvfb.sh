#!/bin/sh
# Starts a virtual X screen for the window tests and writes its DISPLAY to FILE (start), or stops it.
# Xvfb's output goes to a file: CTest waits for every descriptor of a test to close.
set -eu
file=$2
case "$1" in
start)
    n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    # -noreset: between two programs no client may be connected; a program that starts while the server
    # resets can fail to open the display.
    setsid Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset > "$file.log" 2>&1 < /dev/null &
    echo $! > "$file.pid"
    tries=0
    until xdpyinfo -display ":$n" > /dev/null 2>&1; do
        tries=$((tries + 1))
        [ $tries -le 100 ] || { echo "Xvfb did not start"; cat "$file.log"; exit 1; }
        sleep 0.1
    done
    echo ":$n" > "$file"
    echo "Xvfb on :$n"
    ;;
stop)
    [ -f "$file.pid" ] && kill "$(cat "$file.pid")" 2> /dev/null || true
    rm -f "$file" "$file.pid"
    ;;
esac
