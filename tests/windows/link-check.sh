#!/usr/bin/env bash
# The shipped Windows demo at link level: a 32-bit GUI program, large
# address aware, that imports only system DLLs and reaches the system
# through the Win32 backend; and the zip that carries it in one folder,
# Quorvane/.
#
#   link-check.sh WINDOWS_BUILD_DIR
set -u
dir=$1
exe=$dir/i686/run/quorvane.exe
zip=$dir/Quorvane-win32.zip
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v i686-w64-mingw32-objdump >/dev/null || { echo "SKIP: no mingw-w64 binutils"; exit 77; }
[ -f "$exe" ] || { echo "SKIP: $exe is not built (scripts/build-windows.sh)"; exit 77; }

headers=$(i686-w64-mingw32-objdump -p "$exe") || fail "objdump cannot read $exe"
grep -q 'Magic.*010b' <<<"$headers" || fail "not a 32-bit (PE32) program"
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "not a GUI program"
grep -q 'large address aware' <<<"$headers" || fail "not large address aware"

allowed="kernel32.dll user32.dll gdi32.dll opengl32.dll winmm.dll msvcrt.dll"
dlls=$(grep 'DLL Name:' <<<"$headers" | awk '{print tolower($3)}' | sort -u)
[ -n "$dlls" ] || fail "no imported DLLs found"
for dll in $dlls; do
    grep -qw "$dll" <<<"$allowed" || fail "imports $dll, which is not a system DLL"
done
for fn in DialogBoxIndirectParamW EnumDisplaySettingsW ChangeDisplaySettingsW CreateWindowExW wglCreateContext \
          wglGetProcAddress SwapBuffers waveOutOpen waveOutGetPosition waveOutRestart CreateThread; do
    grep -qw "$fn" <<<"$headers" || fail "does not import $fn"
done
echo "imports: $(tr '\n' ' ' <<<"$dlls")"

[ -f "$zip" ] || fail "no $zip"
listing=$(zip -sf "$zip") || fail "cannot list $zip"
for f in quorvane.exe music.ogg README.txt data/meshes/ufo1.obj data/textures/overlay0.png; do
    grep -qx "  Quorvane/$f" <<<"$listing" || fail "$zip lacks Quorvane/$f"
done
grep -v '^  Quorvane/' <<<"$listing" | grep -q '^  ' && fail "$zip holds files outside Quorvane/"
[ "$(grep -c '^  Quorvane/data/meshes/.*\.obj$' <<<"$listing")" -eq 8 ] || fail "$zip should hold 8 meshes"
# Every image file of the Linux run folder the Windows build was made from.
images=$(find "$dir/../run/data/textures" -name '*.png' | wc -l)
[ "$images" -gt 0 ] || fail "no images in $dir/../run/data/textures"
[ "$(grep -c '^  Quorvane/data/textures/.*\.png$' <<<"$listing")" -eq "$images" ] || fail "$zip should hold $images images"
echo "PASS"
