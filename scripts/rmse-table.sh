# The table the still comparisons print: one row a pair of pictures with its
# RMSE in 8-bit levels (0 = identical, 255 = black against white), flagged
# above an optional limit, then the mean and the largest. Sourced, not run;
# the caller sets status, count, sum and max to 0 and limit to its limit
# (empty for none) before the first row.

# rmse_row WIDTH NAME A B: prints NAME's row for pictures A and B; a pair that
# cannot be compared, or one above the limit, sets status to 1.
rmse_row() {
    local width=$1 name=$2 out norm levels flag=""
    # "absolute (normalised)" on stderr; compare exits 1 when the pictures differ.
    out=$(compare -metric RMSE "$3" "$4" null: 2>&1 || true)
    norm=$(sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p' <<<"$out")
    if [ -z "$norm" ]; then
        printf "%-${width}s %8s  %s\n" "$name" error "$out"
        status=1
        return
    fi
    levels=$(awk -v n="$norm" 'BEGIN { printf "%.2f", n * 255 }')
    if [ -n "$limit" ] && awk -v a="$levels" -v b="$limit" 'BEGIN { exit !(a > b) }'; then
        flag="  above $limit"
        status=1
    fi
    printf "%-${width}s %8s%s\n" "$name" "$levels" "$flag"
    count=$((count + 1))
    sum=$(awk -v s="$sum" -v a="$levels" 'BEGIN { print s + a }')
    max=$(awk -v m="$max" -v a="$levels" 'BEGIN { print (a > m ? a : m) }')
}

# rmse_summary WHAT: the closing line ("32 stills, mean RMSE ...").
rmse_summary() {
    [ "$count" -eq 0 ] || awk -v s="$sum" -v c="$count" -v m="$max" -v what="$1" \
        'BEGIN { printf "%d %s, mean RMSE %.2f, largest %.2f levels\n", c, what, s / c, m }'
}
