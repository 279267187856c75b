#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and packs the demo:
#
#   build/windows/Quorvane-win32.zip   one folder Quorvane/ with quorvane.exe (32-bit), music.ogg,
#                                      data/ and README.txt
#   build/windows/i686/                the 32-bit build of the demo
#   build/windows/x86_64/              the 64-bit test twin and the portable unit tests,
#                                      which the test suite runs under Wine
#
# The content (timeline data, shader texts, music, meshes, textures) comes
# from the Linux build in build/, whose generators run first.
#
#   scripts/build-windows.sh [--no-tests]    --no-tests: the 32-bit demo and the zip only
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tests=ON
[ "${1:-}" = "--no-tests" ] && tests=OFF

ensure_packages
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
jobs=$(nproc)

# The Linux build's generated content.
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=$werror "${launcher[@]}" >/dev/null
fi
cmake --build "$BUILD" -j"$jobs" --target project_data shader_texts assets

WIN="$BUILD/windows"
cross_build() {  # ARCH TESTS
    local dir="$WIN/$1"
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$1-w64-mingw32.cmake" \
        -DQUORVANE_HOST_BUILD="$BUILD" -DQUORVANE_WINDOWS_TESTS="$2" -DQUORVANE_WERROR=$werror \
        "${launcher[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs"
}
cross_build i686 OFF
[ "$tests" = ON ] && cross_build x86_64 ON

# The package: the demo with everything it reads, and how to start it.
stage="$WIN/Quorvane"
rm -rf "$stage" "$WIN/Quorvane-win32.zip"
mkdir -p "$stage"
cp "$WIN/i686/run/quorvane.exe" "$WIN/i686/run/music.ogg" "$stage/"
cp -r "$WIN/i686/run/data" "$stage/"
cat >"$stage/README.txt" <<'EOF'
Quorvane - a real-time demo

Start quorvane.exe. A small dialog asks for the display mode:
pick one (1280 x 720 is recommended) and press Go! or Return.
Argh. or Escape ends it without starting.

The demo switches the screen to that mode, loads for a while
(a grey bar fills), then plays with its music. Escape ends it.

The first start renders the scenes' lighting and keeps it in
%LOCALAPPDATA%\Quorvane; later starts load in seconds.

It needs a graphics card and driver with OpenGL 4.3.
Keep music.ogg and the data folder beside quorvane.exe.
EOF
sed -i 's/$/\r/' "$stage/README.txt"
# The zip unpacks into a folder of its own.
(cd "$WIN" && zip -q -r -X "$WIN/Quorvane-win32.zip" Quorvane)
echo "Windows build: $WIN/Quorvane-win32.zip"
