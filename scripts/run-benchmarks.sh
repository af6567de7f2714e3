#!/usr/bin/env bash
# Runs every benchmark of a build, one after another, also after one that
# failed: each bench_* program of the build folder and each bench/*.sh script
# (handed the program). Ends with one line per benchmark (its name, PASS or
# FAIL with its exit status, and how long it took) and the count of those
# that failed; the exit status is 1 when any did.
#
#   scripts/run-benchmarks.sh [build folder]
set -u

BUILD=${1:-build}
cd "$(dirname "$0")/.." || exit 1

names=()
results=()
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
    local started status
    started=$(date +%s)
    "$@"
    status=$?
    local took
    took=$(duration $(($(date +%s) - started)))
    names+=("$name")
    if ((status == 0)); then
        results+=("PASS  $took")
    else
        results+=("FAIL  $took (exit status $status)")
        failed+=("$name")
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
echo "All ${#names[@]} benchmarks passed."
