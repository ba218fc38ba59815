#!/bin/sh
# Takes the README's screenshot: the window under Wine on a virtual screen, filled in as an operator
# would, with Wine drawing the frame itself (there is no window manager). Writes docs/screenshot.png.
# Run after a build (scripts/test.sh or scripts/run.sh builds everything).
set -eu
. "$(dirname "$0")/setup.sh"
private_wine_screen 640x480x24
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f > /dev/null 2>&1
wine "$BUILD/win64/src/HalvaneAnnouncer.exe" > "$work/app.log" 2>&1 &
tries=0
until window=$(xdotool search --onlyvisible --name '^Halvane Announcer$' 2> /dev/null); do
    tries=$((tries + 1))
    [ $tries -le 200 ] || { echo "the window did not appear"; exit 1; }
    sleep 0.1
done
sleep 0.5
xdotool windowfocus --sync "$window"
xdotool type --delay 20 "stage-pc"
xdotool key Tab
xdotool type "1234"
xdotool key Tab Down Tab
xdotool type "25"
xdotool key Tab
xdotool type --delay 20 "Welcome"
xdotool key Return
xdotool type --delay 20 "Doors open at eight"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$ROOT/docs/screenshot.png"
xdotool key alt+F4
echo "wrote docs/screenshot.png"
