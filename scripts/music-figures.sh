#!/usr/bin/env bash
# Prints the soundtrack's figures, one line per section of the plan:
# loudness (LUFS and RMS), loudness range (LU), the share of the energy in
# four bands (below 150 Hz, 150 Hz to 1 kHz, 1 to 4 kHz, above 4 kHz) and
# the level above 4 kHz; then the whole file's integrated loudness,
# loudness range and true peak, the loudest 32-beat phrase and the level
# after the show's last beat.
#
#   scripts/music-figures.sh [--check] [MUSIC.ogg [SECTIONS.txt]]
#
# Defaults: build/run/music.ogg and tools/assets/music/sections.txt. With
# --check the mix goals are checked too and the exit status says whether
# they hold: every drop at least 3 dB louder (RMS) than the nearest groove
# on each side, in all and above 4 kHz; no groove, drop or finale with more
# than 60 % of its energy below 150 Hz; the loudest phrase and the loudest
# 3 seconds in the finale; every break at least 5 LU under every drop and
# finale, with at least 10 dB less energy above 4 kHz than each of them;
# every build's last quarter at least 3 LU louder than its first; a
# loudness range of at least 8 LU over the whole file; silence from the end
# beat on; and a true peak of at most -1 dBFS.
# Needs ffmpeg (decoding, EBU R128) and sox (filters, levels).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
music="${1:-$ROOT/build/run/music.ogg}"
sections="${2:-$ROOT/tools/assets/music/sections.txt}"
[ -r "$music" ] || { echo "music-figures: cannot read $music" >&2; exit 2; }
[ -r "$sections" ] || { echo "music-figures: cannot read $sections" >&2; exit 2; }

FRAMES_PER_BEAT=18248.27734375
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Decode once; the bands are filtered once over the whole file (steep
# linear-phase filters) and then cut per section, sample-exact.
ffmpeg -nostdin -v error -i "$music" -c:a pcm_f32le "$work/all.wav"
sox -V1 "$work/all.wav" "$work/low.wav" sinc -t 20 -150 &
lowJob=$!
sox -V1 "$work/all.wav" "$work/high.wav" sinc -t 200 4000 &
highJob=$!
sox -V1 "$work/all.wav" "$work/lowmid.wav" sinc -t 40 150-1000 &
lowMidJob=$!
sox -V1 "$work/all.wav" "$work/highmid.wav" sinc -t 200 1000-4000 &
highMidJob=$!

frame() { awk -v b="$1" -v f="$FRAMES_PER_BEAT" 'BEGIN { printf "%d", b * f + 0.5 }'; }
# Overall RMS level in dB of a file between two frames.
rms() { sox -V1 "$1" -n trim "$2s" "=$3s" stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'; }
peak() { sox -V1 "$1" -n trim "$2s" "=$3s" stats 2>&1 | awk '/^Pk lev dB/ { print $4 }'; }
# Energy share in percent of a band whose level is $1 dB against a total $2 dB.
share() { awk -v b="$1" -v t="$2" 'BEGIN { if (b == "-inf") print 0; else printf "%.1f", 100 * 10 ^ ((b - t) / 10) }'; }

# One EBU R128 pass: its 400 ms momentary blocks (every 100 ms) are the
# gating blocks of the integrated loudness, so any stretch's loudness is the
# gated mean of the blocks inside it.
ffmpeg -nostdin -v info -i "$work/all.wav" -af ebur128=peak=true -f null - 2>"$work/r128"
wait "$lowJob"
wait "$highJob"
wait "$lowMidJob"
wait "$highMidJob"
sed -n 's/.* t: *\([0-9.]*\) .* M: *\([-0-9.inf]*\) *S: *\([-0-9.inf]*\) .*/\1 \2 \3/p' "$work/r128" >"$work/blocks"
lufs() {
    awk -v a="$1" -v b="$2" '
        function e(l) { return 10 ^ ((l + 0.691) / 10) }
        $1 - 0.4 >= a - 0.01 && $1 <= b + 0.01 && $2 != "-inf" && $2 > -70 { m[++n] = $2; s += e($2) }
        END {
            if (!n) { print "-inf"; exit }
            gate = -0.691 + 10 * log(s / n) / log(10) - 10
            s = 0; k = 0
            for (i = 1; i <= n; ++i) if (m[i] > gate) { s += e(m[i]); ++k }
            printf "%.1f", -0.691 + 10 * log(s / k) / log(10)
        }' "$work/blocks"
}

# Loudness range (EBU Tech 3342) of the 3 s short-term values that lie
# wholly between two times: gated at -70 LUFS and 20 LU under their mean,
# then the spread from the 10th to the 95th percentile.
lra() {
    awk -v a="$1" -v b="$2" '
        function e(l) { return 10 ^ ((l + 0.691) / 10) }
        $1 - 3 >= a - 0.01 && $1 <= b + 0.01 && $3 != "-inf" && $3 > -70 { m[++n] = $3; s += e($3) }
        END {
            if (!n) exit
            gate = -0.691 + 10 * log(s / n) / log(10) - 20
            for (i = 1; i <= n; ++i) if (m[i] > gate) print m[i]
        }' "$work/blocks" | sort -g | awk '{ v[++n] = $1 }
        END {
            if (!n) { print "0.0"; exit }
            lo = int(0.10 * (n - 1) + 0.5) + 1; hi = int(0.95 * (n - 1) + 0.5) + 1
            printf "%.1f", v[hi] - v[lo]
        }'
}

printf '%-9s %5s %5s %7s %5s %7s %7s %7s %7s %7s %8s\n' section from to LUFS LRA "RMS dB" "<150Hz" "150-1k" "1k-4k" ">4kHz" "HF dB"
table="$work/table"
: >"$table"
while read -r from to name _; do
    case "$from" in '' | \#* | *[!0-9]*) continue ;; esac
    a=$(frame "$from")
    b=$(frame "$to")
    total=$(rms "$work/all.wav" "$a" "$b")
    low=$(rms "$work/low.wav" "$a" "$b")
    high=$(rms "$work/high.wav" "$a" "$b")
    lowMid=$(rms "$work/lowmid.wav" "$a" "$b")
    highMid=$(rms "$work/highmid.wav" "$a" "$b")
    ta=$(awk -v a="$a" 'BEGIN { print a / 44100 }')
    tb=$(awk -v b="$b" 'BEGIN { print b / 44100 }')
    loud=$(lufs "$ta" "$tb")
    range=$(lra "$ta" "$tb")
    # The loudness of the first and of the last quarter: how a build grows.
    q=$(awk -v a="$ta" -v b="$tb" 'BEGIN { print (b - a) / 4 }')
    first=$(lufs "$ta" "$(awk -v a="$ta" -v q="$q" 'BEGIN { print a + q }')")
    lastq=$(lufs "$(awk -v b="$tb" -v q="$q" 'BEGIN { print b - q }')" "$tb")
    printf '%-9s %5s %5s %7s %5s %7s %6s%% %6s%% %6s%% %6s%% %8s\n' "$name" "$from" "$to" "$loud" "$range" "$total" \
        "$(share "$low" "$total")" "$(share "$lowMid" "$total")" "$(share "$highMid" "$total")" \
        "$(share "$high" "$total")" "$high"
    echo "$name $from $to $total $(share "$low" "$total") $(share "$high" "$total") $high $loud $first $lastq" >>"$table"
done <"$sections"

read -r integrated range truepeak < <(awk '/Integrated loudness:/ { s = 1 } s && /I:/ { i = $2 } s && /LRA:/ { r = $2 }
    s && /Peak:/ { p = $2 } END { print i, r, p }' "$work/r128")
if [ -z "$integrated" ] || [ -z "$range" ] || [ -z "$truepeak" ]; then
    echo "music-figures: no loudness summary from ffmpeg" >&2
    exit 2
fi
echo "integrated loudness: $integrated LUFS, loudness range: $range LU, true peak: $truepeak dBFS"

# Loudest 32-beat phrase (RMS), phrases counted from beat 0.
last=$(awk '$1 ~ /^[0-9]+$/ { e = $2 } END { print e }' "$sections")
loudest=""
loudestDb=-1000
for ((p = 0; p + 32 <= last; p += 32)); do
    db=$(rms "$work/all.wav" "$(frame $p)" "$(frame $((p + 32)))")
    if [ "$db" != "-inf" ] && awk -v d="$db" -v m="$loudestDb" 'BEGIN { exit !(d > m) }'; then
        loudest=$p
        loudestDb=$db
    fi
done
echo "loudest phrase: beats $loudest-$((loudest + 32)) at $loudestDb dB RMS"
# Loudest 3 seconds (short-term loudness), placed by the beat at its middle.
read -r shortMax shortBeat < <(awk -v f="$FRAMES_PER_BEAT" '$3 != "-inf" && $1 >= 3 && (!n++ || $3 > m) { m = $3; t = $1 }
    END { printf "%s %.0f\n", m, (t - 1.5) * 44100 / f }' "$work/blocks")
echo "loudest 3 s: $shortMax LUFS around beat $shortBeat"

endBeat=$(awk '$1 == "end" { print $2 }' "$sections")
tail=""
if [ -n "$endBeat" ]; then
    tail=$(peak "$work/all.wav" "$(frame "$endBeat")" "$(frame "$last")")
    echo "after beat $endBeat: peak $tail dBFS"
fi

[ "$check" = 1 ] || exit 0

failures=$(awk -v tp="$truepeak" -v range="$range" -v loudest="$loudest" -v shortBeat="$shortBeat" -v tail="$tail" -v endBeat="$endBeat" '
    { name[NR] = $1; from[NR] = $2; to[NR] = $3; db[NR] = $4; low[NR] = $5; hf[NR] = $7; n = NR
      lufs[NR] = $8; first[NR] = $9; lastq[NR] = $10 }
    function groove(i) { return name[i] ~ /^groove/ }
    function peak(i) { return name[i] ~ /^(drop|finale)/ }
    END {
        for (i = 1; i <= n; ++i) {
            if (name[i] ~ /^build/ && lastq[i] < first[i] + 3)
                printf "%s grows only %.1f LU from its first quarter to its last (at least 3)\n", name[i], lastq[i] - first[i]
            if (name[i] ~ /^break/) {
                for (j = 1; j <= n; ++j) {
                    if (!peak(j)) continue
                    if (lufs[i] > lufs[j] - 5)
                        printf "%s is only %.1f LU under %s (at least 5)\n", name[i], lufs[j] - lufs[i], name[j]
                    if (hf[i] > hf[j] - 10)
                        printf "%s has only %.1f dB less energy above 4 kHz than %s (at least 10)\n", name[i], hf[j] - hf[i], name[j]
                }
            }
            if ((groove(i) || name[i] ~ /^(drop|finale)/) && low[i] > 60)
                printf "%s: %.1f %% of the energy below 150 Hz (at most 60 %%)\n", name[i], low[i]
            if (name[i] ~ /^finale/ && (loudest < from[i] || loudest + 32 > to[i]))
                printf "the loudest phrase (beat %d) is not in %s\n", loudest, name[i]
            if (name[i] ~ /^finale/ && (shortBeat < from[i] || shortBeat > to[i]))
                printf "the loudest 3 s (around beat %d) are not in %s\n", shortBeat, name[i]
            if (name[i] !~ /^drop/) continue
            for (dir = -1; dir <= 1; dir += 2) {
                for (j = i + dir; j >= 1 && j <= n && !groove(j); j += dir) {}
                if (j < 1 || j > n) continue
                if (db[i] < db[j] + 3)
                    printf "%s is only %.1f dB louder than %s (at least 3)\n", name[i], db[i] - db[j], name[j]
                if (hf[i] < hf[j] + 3)
                    printf "%s has only %.1f dB more energy above 4 kHz than %s (at least 3)\n", name[i], hf[i] - hf[j], name[j]
            }
        }
        if (tp > -1) printf "true peak %s dBFS above -1 dBFS\n", tp
        if (range < 8) printf "loudness range %s LU over the whole file (at least 8)\n", range
        if (endBeat == "") print "the section plan names no end beat"
        else if (tail != "-inf" && tail > -70) printf "not silent after beat %s (peak %s dBFS)\n", endBeat, tail
    }' "$table")
if [ -n "$failures" ]; then
    echo "$failures" | sed 's/^/FAIL: /' >&2
    exit 1
fi
echo "all mix goals hold"
