#!/bin/sh
# Takes the README's screenshots: the window filled in as an operator would, on a virtual screen
# without a window manager. docs/screenshot.png: the Windows build under Wine, which draws the frame
# itself; docs/screenshot-linux.png: the Linux edition (no frame: a desktop's window manager draws
# that); docs/see-through-x11.png and docs/see-through-wayland.png: the Linux edition see-through over a
# blue window, on the X screen and on a headless Wayland compositor (sway, which draws the frame);
# docs/see-through-gnome.png and docs/see-through-kde.png: the same on GNOME's compositor (mutter, where
# GTK draws the frame) and KDE's (KWin), headless. Run after a build (scripts/test.sh or scripts/run.sh
# builds everything); it installs what it needs to take mutter's picture (a GStreamer for PipeWire).
set -eu
. "$(dirname "$0")/setup.sh"
PACKAGES="$PACKAGES gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good wireplumber"
install_missing

# Waits for the main window, fills it in and writes the client area (or Wine's whole window) to $1.
fill_in_and_shoot() {
    tries=0
    until window=$(xdotool search --onlyvisible --name '^Halvane Announcer$' 2> /dev/null); do
        tries=$((tries + 1))
        [ $tries -le 200 ] || { echo "the window did not appear"; exit 1; }
        sleep 0.1
    done
    window=$(echo "$window" | head -1)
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
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
    xdotool key alt+F4
    echo "wrote $1"
}

if [ -z "${ANNOUNCER_SHOT_SESSION:-}" ]; then
    private_wine_screen 640x480x24
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f > /dev/null 2>&1
    wine "$BUILD/win64/src/HalvaneAnnouncer.exe" > "$work/app.log" 2>&1 &
    app=$!
    fill_in_and_shoot "$ROOT/docs/screenshot.png"
    wait $app
    # The Linux edition in a private D-Bus session and scratch home of its own.
    HOME="$work" XDG_CONFIG_HOME="$work/.config" ANNOUNCER_SHOT_SESSION=1 dbus-run-session -- sh "$0" 2> "$work/session.log" ||
        { cat "$work/session.log"; exit 1; }
    shot="/usr/bin/python3 $ROOT/tests/e2e/see_through_shot.py"
    echo "$DISPLAY" > "$work/display"
    export ANNOUNCER_BIN="$BUILD/native/src/halvane-announcer" DISPLAY_FILE="$work/display"
    ANNOUNCER_EDITION=linux "$ROOT/tests/e2e/linux-session.sh" $shot "$ROOT/docs/see-through-x11.png" 2> "$work/session.log" ||
        { cat "$work/session.log"; exit 1; }
    # The compositor runs as a user of its own: it writes the picture to a folder that user may write.
    chmod 777 "$work"
    ANNOUNCER_EDITION=wayland WAYLAND_KEYBOARD_EXE="$BUILD/native/tests/wayland_keyboard" unshare -rn "$ROOT/tests/e2e/wayland-session.sh" "$ROOT/tests/e2e/linux-session.sh" \
        $shot "$work/see-through-wayland.png" 2> "$work/session.log" || { cat "$work/session.log"; exit 1; }
    cp "$work/see-through-wayland.png" "$ROOT/docs/"
    for desktop in gnome kde; do
        compositor=$([ $desktop = gnome ] && echo mutter || echo kwin)
        ANNOUNCER_EDITION=wayland WAYLAND_KEYBOARD_EXE="$BUILD/native/tests/wayland_keyboard" unshare -rnm sh -c \
            'ip link set lo up && exec "$@"' desktop "$ROOT/tests/e2e/linux-session.sh" \
            "$ROOT/tests/e2e/desktop-session.sh" "$compositor" $shot "$ROOT/docs/see-through-$desktop.png" \
            2> "$work/session.log" || { cat "$work/session.log"; exit 1; }
    done
    exit
fi
for assignment in $(printf 'screenshot' | gnome-keyring-daemon --unlock --components=secrets 2> /dev/null); do
    export "$assignment"
done
"$BUILD/native/src/halvane-announcer" &
app=$!
fill_in_and_shoot "$ROOT/docs/screenshot-linux.png"
wait $app
