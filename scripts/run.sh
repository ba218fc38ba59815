#!/bin/sh
# Installs what is missing, builds, starts the test announcement service on 127.0.0.1 port 23 and
# opens Halvane Announcer under Wine. Type localhost as the host: the announcements show here.
set -eu
. "$(dirname "$0")/setup.sh"
install_missing
build_all

export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-halvane}" WINEDEBUG=-all
screen=""
if [ -z "${DISPLAY:-}" ]; then
    n=77
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    export DISPLAY=":$n"
    Xvfb "$DISPLAY" -screen 0 1024x768x24 > /dev/null 2>&1 &
    screen=$!
    echo "No display: the window opens on the virtual screen $DISPLAY (see it with: import -display $DISPLAY -window root shot.png)"
fi

"$BUILD/native/tools/announce-listen" --address 127.0.0.1 --port 23 &
listener=$!
trap 'kill $listener $screen 2> /dev/null' EXIT INT TERM

program="$BUILD/win64/src/HalvaneAnnouncer.exe"
if [ -f "$program" ]; then
    wine "$program" > "$BUILD/wine.log" 2>&1
else
    echo "The window is not built yet; the test service listens until Ctrl+C."
    wait $listener
fi
