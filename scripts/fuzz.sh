#!/usr/bin/env bash
# Fuzzes the readers of files and sources with libFuzzer (clang, address and
# undefined-behaviour checks).
#
#   scripts/fuzz.sh TARGET SECONDS   one target for a while
#   scripts/fuzz.sh --short          every target briefly (the test suite's pass)
#
# Targets: obj, project-data, timeline, image-layers, music. The fuzzers are
# built in build-fuzz/; the seeds come from the assets in build/run (built
# first when missing) and the timeline sources. What a run learns stays in
# build-fuzz/corpus/TARGET; an input that crashes is kept in
# build-fuzz/findings/ and fails the run.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TARGETS="obj project-data timeline image-layers music"
FUZZ_BUILD="$ROOT/build-fuzz"

# The longest input each target is given: room for its largest seed and
# more, not so much that an input takes long (the readers' work grows with
# the input).
max_len() {
    case $1 in
        obj | project-data | timeline | music) echo 8192 ;;
        image-layers) echo 4096 ;;
    esac
}

# The memory a target may use. The PNG decoder takes a chunk's declared
# length on trust and grows its buffer to hold it, so a PNG of a few hundred
# bytes can ask for 2 GiB in one allocation (not touched beyond what the file
# holds): libFuzzer's default limit (2 GiB for one allocation and for the
# process) would stop a long run of image-layers there on a decoder that is
# not ours.
memory_limits() {
    case $1 in
        image-layers) echo "-malloc_limit_mb=4096 -rss_limit_mb=4096" ;;
        *) echo "-rss_limit_mb=2048" ;;
    esac
}

usage() {
    echo "usage: scripts/fuzz.sh TARGET SECONDS | --short   (targets: $TARGETS)" >&2
    exit 2
}

short=false
if [ "${1:-}" = "--short" ] && [ $# -eq 1 ]; then
    short=true
    targets=$TARGETS
elif [ $# -eq 2 ] && [[ " $TARGETS " == *" $1 "* ]] && [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -gt 0 ]; then
    targets=$1
    seconds=$2
else
    usage
fi

ensure_packages
[ -f "$RUN_DIR/music.ogg" ] && [ -d "$RUN_DIR/data/meshes" ] || build_all

cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_FUZZ=ON >/dev/null
nice -n 5 cmake --build "$FUZZ_BUILD" -j"$(nproc)" --target fuzzers
"$ROOT/fuzz/make-seeds.sh" "$RUN_DIR" "$ROOT/src/content/timeline" "$FUZZ_BUILD/fuzz/project-seed" "$FUZZ_BUILD/seeds"

export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
mkdir -p "$FUZZ_BUILD/findings"
status=0
for target in $targets; do
    corpus="$FUZZ_BUILD/corpus/$target"
    mkdir -p "$corpus"
    if $short; then
        limits=(-runs=20000 -max_total_time=20)
    else
        limits=(-max_total_time="$seconds")
    fi
    echo "fuzz-$target: ${limits[*]}"
    read -r -a memory <<<"$(memory_limits "$target")"
    if ! nice -n 10 "$FUZZ_BUILD/fuzz/fuzz-$target" "${limits[@]}" -max_len="$(max_len "$target")" -timeout=10 "${memory[@]}" \
        -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD/findings/$target-" "$corpus" "$FUZZ_BUILD/seeds/$target" \
        >"$FUZZ_BUILD/fuzz-$target.log" 2>&1; then
        echo "fuzz-$target: FAILED (log: $FUZZ_BUILD/fuzz-$target.log)" >&2
        grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$FUZZ_BUILD/fuzz-$target.log" | head -n 5 >&2 || true
        status=1
        continue
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$FUZZ_BUILD/fuzz-$target.log")
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$FUZZ_BUILD/fuzz-$target.log")
    echo "fuzz-$target: ${runs:-?} executions in ${took:-?} s, no findings"
done
exit $status
