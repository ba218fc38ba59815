# Sourced by the other scripts: installs what is missing (Debian, as root) and builds.
# Three builds: native (the Linux edition: window, tools and their tests, the test driver), x86_64
# Windows (for 64-bit Windows; its tests run under Wine) and i686 Windows (for 32-bit Windows; compiled
# only, since this kernel runs no 32-bit programs). Both Windows builds go into the packages.

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
# A new Wine prefix would otherwise offer to download .NET and HTML engines, in a dialog nobody sees.
export WINEDLLOVERRIDES="mscoree,mshtml="

PACKAGES="cmake ninja-build g++ googletest libbenchmark-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb xdotool xclip imagemagick x11-utils iproute2 util-linux procps python3 nsis p7zip-full
  pkg-config libgtk-3-dev libsecret-1-dev dpkg-dev desktop-file-utils
  dbus dbus-x11 at-spi2-core libatk-adaptor python3-pyatspi python3-gi gnome-keyring libsecret-tools"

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

build_all() {
    cmake -S "$ROOT" -B "$BUILD/win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake"
    cmake --build "$BUILD/win64"
    cmake -S "$ROOT" -B "$BUILD/win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake"
    cmake --build "$BUILD/win32"
    cmake -S "$ROOT" -B "$BUILD/native" -G Ninja -DWIN64_BUILD_DIR="$BUILD/win64"
    cmake --build "$BUILD/native"
    make_packages
    make_linux_package
}

# The Debian package of the Linux programs (window, announce-send, announce-listen), from the native
# build, into $BUILD/dist. Its dependencies are the libraries the programs link, as the system names them.
make_linux_package() {
    version=0.1.0.1
    arch=$(dpkg --print-architecture)
    stage=$(mktemp -d)
    DESTDIR="$stage/root" cmake --install "$BUILD/native" --prefix /usr > /dev/null
    strip "$stage/root/usr/bin/"*
    mkdir -p "$stage/root/DEBIAN" "$stage/debian"
    echo "Source: halvane-announcer" > "$stage/debian/control"
    depends=$(cd "$stage" && dpkg-shlibdeps -O root/usr/bin/* 2> /dev/null | sed -n 's/^shlibs:Depends=//p')
    size=$(du -sk "$stage/root/usr" | cut -f1)
    cat > "$stage/root/DEBIAN/control" <<CONTROL
Package: halvane-announcer
Version: $version
Architecture: $arch
Maintainer: quorvel
Installed-Size: $size
Depends: $depends
Section: net
Priority: optional
Description: send short text announcements to an announcement service
 Halvane Announcer is a small window with which an operator sends short text
 announcements to a remote announcement service over TCP port 23. It also
 installs announce-send, which sends them from scripts, and announce-listen,
 a stand-in service that prints what it receives.
CONTROL
    mkdir -p "$BUILD/dist"
    dpkg-deb --root-owner-group -Zxz --build "$stage/root" "$BUILD/dist/halvane-announcer_${version}_$arch.deb" > /dev/null
    rm -rf "$stage"
    echo "Debian package in $BUILD/dist"
}

# The Windows release packages into $BUILD/dist: an installer (itself a 32-bit program, so that it
# runs on every Windows) that puts the x86_64 programs in place on 64-bit Windows and the i686 ones on
# 32-bit Windows, and a portable zip with both, one folder each. For the tests only (64-bit programs
# run under Wine here, 32-bit ones cannot), the same installer script as an x86_64 program in
# $BUILD/package-test.
make_packages() {
    version=0.1.0.1
    dist="$BUILD/dist"
    mkdir -p "$dist" "$BUILD/package-test"
    stage=$(mktemp -d)
    for arch in win32 win64; do
        case $arch in win32) strip=i686-w64-mingw32-strip ;; *) strip=x86_64-w64-mingw32-strip ;; esac
        mkdir -p "$stage/$arch"
        for program in src/HalvaneAnnouncer.exe tools/announce-send.exe tools/announce-listen.exe; do
            $strip -o "$stage/$arch/$(basename $program)" "$BUILD/$arch/$program"
        done
    done
    for stub in x86:"$dist/HalvaneAnnouncer-$version-setup.exe" \
                amd64:"$BUILD/package-test/HalvaneAnnouncer-$version-setup-x64.exe"; do
        makensis -V2 -DARCH="${stub%%:*}" -DBINDIR32="$stage/win32" -DBINDIR64="$stage/win64" \
            -DDOCDIR="$ROOT/packaging" -DOUTFILE="${stub#*:}" "$ROOT/packaging/HalvaneAnnouncer.nsi"
    done
    python3 - "$dist/HalvaneAnnouncer-$version-portable.zip" "$stage" "$ROOT/packaging/README.txt" <<'PY'
import os, sys, zipfile
out, stage, readme = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for arch, folder in (("win64", "x86_64"), ("win32", "i686")):
        for name in ("HalvaneAnnouncer.exe", "announce-send.exe", "announce-listen.exe"):
            z.write(os.path.join(stage, arch, name), f"Halvane Announcer/{folder}/{name}")
    z.write(readme, "Halvane Announcer/README.txt")
PY
    rm -rf "$stage"
    echo "packages in $dist"
}

