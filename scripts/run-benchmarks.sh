#!/usr/bin/env bash
# Runs every benchmark of a build, one after another, also after one that
# failed: each bench_* program of the build folder and each bench/*.sh script
# (handed the program). Ends with one line per benchmark (its name, its
# verdict and how long it took) and the count of those that failed; the exit
# status is 1 when any did. The verdict is PASS only where the benchmark
# held its figures to a budget: it ended well and its last verdict line
# reads "within budget". One that ended well without a budget to hold says
# "measured"; one that failed says FAIL with its exit status.
#
#   scripts/run-benchmarks.sh [build folder]
set -u

BUILD=${1:-build}
cd "$(dirname "$0")/.." || exit 1

names=()
results=()
held=0
failed=()
started_all=$(date +%s)

# Seconds as minutes and seconds.
duration() {
    local s=$1
    if ((s >= 60)); then printf '%dm%02ds' $((s / 60)) $((s % 60)); else printf '%ds' "$s"; fi
}

run() {
    local name=$1
    shift
    echo "== $name"
    local started status output
    started=$(date +%s)
    output=$(mktemp)
    # Shown as it comes, and kept to read its verdict.
    "$@" 2>&1 | tee "$output"
    status=${PIPESTATUS[0]}
    local took verdict
    took=$(duration $(($(date +%s) - started)))
    verdict=$(grep -E -o '(within budget|OVER BUDGET)$' "$output" | tail -n 1)
    rm -f "$output"
    names+=("$name")
    if ((status != 0)); then
        results+=("FAIL      $took (exit status $status)")
        failed+=("$name")
    elif [[ $verdict == "within budget" ]]; then
        results+=("PASS      $took")
        held=$((held + 1))
    elif [[ $verdict == "OVER BUDGET" ]]; then
        results+=("FAIL      $took (over budget, yet exit status 0)")
        failed+=("$name")
    else
        results+=("measured  $took (no budget)")
    fi
    echo
}

# Only programs: CMake's bench_*_autogen folders are not benchmarks.
for program in "$BUILD"/bench_*; do
    [[ -f $program && -x $program ]] || continue
    run "$(basename "$program")" "$program"
done
for script in bench/*.sh; do
    [[ -f $script ]] || continue
    run "$script" bash "$script" "$BUILD/sprylo"
done

echo "== Summary ($(duration $(($(date +%s) - started_all))) in all)"
width=0
for name in "${names[@]}"; do
    ((${#name} > width)) && width=${#name}
done
for i in "${!names[@]}"; do
    printf '%-*s  %s\n' "$width" "${names[$i]}" "${results[$i]}"
done
if ((${#names[@]} == 0)); then
    echo "No benchmark found in $BUILD: build them first (make build)."
    exit 1
fi
if ((${#failed[@]} > 0)); then
    echo "${#failed[@]} of ${#names[@]} benchmarks FAILED: ${failed[*]}"
    exit 1
fi
echo "None of ${#names[@]} benchmarks failed: $held held to a budget, the rest measured."
