# Sourced by the other scripts: installs what is missing (Debian, as root) and builds.
# Three builds: native (the Linux edition: window, tools and their tests, the test driver), x86_64
# Windows (for 64-bit Windows; its tests run under Wine) and i686 Windows (for 32-bit Windows; compiled
# only, since this kernel runs no 32-bit programs). Both Windows builds go into the packages.

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
# A new Wine prefix would otherwise offer to download .NET and HTML engines, in a dialog nobody sees.
export WINEDLLOVERRIDES="mscoree,mshtml="

PACKAGES="cmake ninja-build g++ googletest libbenchmark-dev
  g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb xdotool xclip imagemagick x11-utils x11-xserver-utils locales iproute2 util-linux procps python3 nsis p7zip-full
  wixl msitools faketime osslsigncode openssl gnupg
  pkg-config libgtk-3-dev libsecret-1-dev dpkg-dev desktop-file-utils lintian appstream groff-base
  dbus dbus-x11 at-spi2-core libatk-adaptor python3-pyatspi python3-gi gnome-keyring libsecret-tools
  sway grim wtype xcompmgr libwayland-dev libxkbcommon-dev
  mutter pipewire wireplumber kwin-wayland kwin-style-breeze xwayland plasma-wayland-protocols"

install_missing() {
    missing=""
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
    fi
}

# The locales the tests run the programs in besides C: German and Turkish desktops; under Wine, Polish,
# Japanese and Hindi ones give Windows' code pages 1250, 932 and UTF-8.
TEST_LOCALES="de_DE.UTF-8 tr_TR.UTF-8 pl_PL.UTF-8 ja_JP.UTF-8 hi_IN.UTF-8"
generate_test_locales() {
    missing=""
    for l in $TEST_LOCALES; do
        locale -a 2>/dev/null | grep -qix "$(echo "$l" | sed 's/UTF-8/utf8/')" || missing="$missing $l"
    done
    [ -z "$missing" ] && return 0
    for l in $missing; do
        grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null || echo "$l UTF-8" >> /etc/locale.gen
    done
    locale-gen > /dev/null
}

# A virtual screen and a Wine prefix of the script's own, both gone when the script exits. Sets
# DISPLAY, WINEPREFIX and $work (a scratch folder). $1: screen size, as Xvfb takes it.
private_wine_screen() {
    work=$(mktemp -d)
    n=60
    while [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "$1" -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
    xvfb=$!
    trap 'WINEPREFIX=$work/prefix wineserver -k > /dev/null 2>&1 || true; kill $xvfb 2> /dev/null || true; rm -rf "$work"' EXIT
    export DISPLAY=":$n" WINEPREFIX="$work/prefix" WINEDEBUG=-all
    wineboot -i > "$work/wine.log" 2>&1
}

# The three builds. The packages are made by their own target (make_packages), and by the tests that
# need them.
build_all() {
    cmake -S "$ROOT" -B "$BUILD/win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
        -DANNOUNCER_DIST_DIR="$BUILD/dist"
    cmake --build "$BUILD/win32"
    cmake -S "$ROOT" -B "$BUILD/win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" \
        -DI686_BUILD_DIR="$BUILD/win32" -DANNOUNCER_DIST_DIR="$BUILD/dist"
    cmake --build "$BUILD/win64"
    cmake -S "$ROOT" -B "$BUILD/native" -G Ninja -DWIN64_BUILD_DIR="$BUILD/win64" -DANNOUNCER_DIST_DIR="$BUILD/dist"
    cmake --build "$BUILD/native"
}

# Each build's package target: the Windows packages (both builds) and the Debian package, into
# $BUILD/dist beside SHA256SUMS.
make_packages() {
    cmake --build "$BUILD/win64" --target package
    cmake --build "$BUILD/native" --target package
}
