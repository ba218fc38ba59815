# Sourced by the other scripts: installs what is missing (Debian, as root) and builds.
# Three builds: native (tools, native tests, the test driver), x86_64 Windows (runs under Wine) and
# i686 Windows (the shipped build; compiled only, since this kernel runs no 32-bit programs).

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}

PACKAGES="cmake ninja-build g++ googletest libbenchmark-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb xdotool imagemagick x11-utils iproute2 util-linux procps python3"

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

build_all() {
    cmake -S "$ROOT" -B "$BUILD/win64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake"
    cmake --build "$BUILD/win64"
    cmake -S "$ROOT" -B "$BUILD/win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake"
    cmake --build "$BUILD/win32"
    cmake -S "$ROOT" -B "$BUILD/native" -G Ninja -DWIN64_BUILD_DIR="$BUILD/win64"
    cmake --build "$BUILD/native"
}
