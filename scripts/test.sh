#!/usr/bin/env bash
# Builds Quorvane and runs its tests.
#
#   scripts/test.sh              everything in build/, the whole suite, a short fuzzing pass
#   scripts/test.sh --sanitize   the unit and GPU tests (and the programs they run) built
#                                with address, leak and undefined-behaviour checks in
#                                build-asan/, and run there
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ $# -gt 1 ] || { [ $# -eq 1 ] && [ "$1" != "--sanitize" ]; }; then
    echo "usage: scripts/test.sh [--sanitize]" >&2
    exit 2
fi

if [ $# -eq 0 ]; then
    ensure_packages
    build_all
    "$ROOT/scripts/build-windows.sh"
    cd "$BUILD"
    ctest --output-on-failure --timeout 1500 -j2
    # A short fuzzing pass over every reader of files and sources.
    "$ROOT/scripts/fuzz.sh" --short
    exit 0
fi

# The checked build: its own tree, only the test programs and what they run.
ASAN_BUILD="$ROOT/build-asan"
# Every test program the checked tree registers must be here (one left out
# shows as a failing *_NOT_BUILT test), with the tools those tests run.
CHECKED_TARGETS="common_tests timeline_tests app_tests audio_tests assets_io_tests gpu_tests probe_cache_tests graph_tests
                 scene_tests inputs_tests studio_unit_tests studio_live_tests quorvane-capture quorvane-shaders"
ensure_packages
# The generated assets come from the plain build (their generators are not
# what is checked here).
[ -f "$RUN_DIR/music.ogg" ] && [ -d "$RUN_DIR/data/meshes" ] && [ -d "$RUN_DIR/data/textures" ] || build_all assets
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON \
    "${launcher[@]}" >/dev/null
started=$SECONDS
# shellcheck disable=SC2086
cmake --build "$ASAN_BUILD" -j"$(nproc)" --target $CHECKED_TARGETS
built=$SECONDS
mkdir -p "$ASAN_BUILD/run"
for item in music.ogg data; do
    [ -L "$ASAN_BUILD/run/$item" ] || rm -rf "${ASAN_BUILD:?}/run/$item"
    ln -sfn "$RUN_DIR/$item" "$ASAN_BUILD/run/$item"
done

# A finding fails the test that meets it. Leaks inside third-party libraries
# (the GL driver, SDL, GTK) may be suppressed in leaks.supp by library name,
# never our code. The checked build is not -Werror: the checks can make GCC
# warn about the standard library's own code.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizer/leaks.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$ASAN_BUILD"
# The leak check stops every thread of the process at its exit with a
# tracer of its own, and that tracer can crash ("LeakSanitizer has
# encountered a fatal error"), on some machines every time for the same
# program. That is the checker failing, not a finding: when it explains
# every failed test, those run once more, alone; when it explains every
# failure again, they run a third time with the address and behaviour
# checks but without the leak check, and the job says so. Every other
# failure fails the job.
log="$ASAN_BUILD/checked-tests.log"
only_tracer_crashes() {  # LOG: every failed test of the run in LOG is a tracer crash
    local failed crashes
    failed=$(wc -l < "$ASAN_BUILD/Testing/Temporary/LastTestsFailed.log")
    crashes=$(grep -c 'LeakSanitizer has encountered a fatal error' "$1" || true)
    [ "$crashes" -gt 0 ] && [ "$crashes" -ge "$failed" ]
}
if ! ctest --output-on-failure --timeout 1500 -j2 2>&1 | tee "$log"; then
    only_tracer_crashes "$log" || exit 1
    echo "the leak checker's tracer crashed; those tests run once more"
    if ! ctest --rerun-failed --output-on-failure --timeout 1500 2>&1 | tee "$log.again"; then
        only_tracer_crashes "$log.again" || exit 1
        skipped=$(cut -d: -f2 "$ASAN_BUILD/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
        echo "the leak checker's tracer crashed again; without the leak check: $skipped"
        ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
            ctest --rerun-failed --output-on-failure --timeout 1500
        echo "warning: leaks not checked (the checker's own crash) in: $skipped"
    fi
fi
echo "checked build: $((built - started)) s, checked tests: $((SECONDS - built)) s"
