#!/usr/bin/env bash
# Every stage of every program through glslangValidator, the reference GLSL
# compiler, which holds the texts to the language rules where a driver may
# be lenient; then each program's stages linked together. Messages name the
# shader files and lines (the texts' #line source numbers mapped back).
#   strict_shaders.sh QUORVANE_SHADERS WORK_DIR
set -uo pipefail
dump="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work" || exit 1
"$dump" "$work" || exit 1
failed=0
while read -r program stages; do
    # shellcheck disable=SC2086  # the stage files are separate words
    if ! (cd "$work" && glslangValidator -l $stages >"p$program.log" 2>&1); then
        failed=$((failed + 1))
        echo "program $program ($stages) fails the strict compiler:"
        awk 'NR == FNR { name[$1] = $2; next }
             { for (n in name) if (sub("(^|[ \t])" n ":", " " name[n] ":")) break; print "    " $0 }' \
            "$work/files.txt" "$work/p$program.log" | grep -v '^    *$' | grep -v "^    p[0-9]*\.[a-z]*$"
    fi
done <"$work/programs.txt"
total=$(wc -l <"$work/programs.txt")
echo "$((total - failed)) of $total programs pass glslangValidator"
[ "$failed" -eq 0 ]
