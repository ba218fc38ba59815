#!/bin/sh
# Starts a virtual X screen and writes its DISPLAY to FILE (start), or stops it. Only inside private.sh:
# its sockets stay in the namespace's own socket folder and loopback, and it writes no lock file in /tmp,
# so screens of tests beside each other never meet; within the namespace it picks a free number itself.
# Xvfb's output goes to a file: CTest waits for every descriptor of a test to close.
set -eu
file=$2
case "$1" in
start)
    rm -f "$file.number"
    # -noreset: between two programs no client may be connected; a program that starts while the server
    # resets can fail to open the display.
    setsid Xvfb -displayfd 3 -nolock -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$file.number" \
        > "$file.log" 2>&1 < /dev/null &
    echo $! > "$file.pid"
    tries=0
    # It writes the number once it takes clients.
    until [ -s "$file.number" ] && grep -q '^[0-9][0-9]*$' "$file.number"; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ] || ! kill -0 "$(cat "$file.pid")" 2> /dev/null; then
            echo "Xvfb did not start" >&2
            cat "$file.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo ":$(cat "$file.number")" > "$file"
    rm -f "$file.number"
    echo "Xvfb on $(cat "$file")"
    ;;
stop)
    [ -f "$file.pid" ] && kill "$(cat "$file.pid")" 2> /dev/null || true
    rm -f "$file" "$file.pid"
    ;;
esac
