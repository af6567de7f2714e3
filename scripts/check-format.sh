#!/usr/bin/env bash
# Fails when a C or C++ source is not laid out as .clang-format says; with
# --fix, lays them out. The style is Debian 12's clang-format 14.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
    echo "clang-format is missing: run scripts/install-deps.sh" >&2
    exit 1
fi
mapfile -d '' files < <(find src tests bench \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -not -path 'tests/fixtures/*' -print0 | sort -z)
if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i --style=file "${files[@]}"
else
    clang-format --dry-run --Werror --style=file "${files[@]}"
fi
