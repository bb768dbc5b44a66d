#!/bin/sh
# Builds the fuzz targets (the inventory file reader, the import reader) with
# clang and runs each for a bounded time on the project's own seed corpus.
# A finding fails the run.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found: fuzzing skipped"
    exit 0
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
findings="build/fuzz/findings"
rm -rf "$findings"
mkdir -p "$findings"
status=0
# target, seed corpus, the longest input
run_target() {
    work="build/fuzz/corpus_$1"
    mkdir -p "$work"
    cp "$2"/* "$work/"
    UBSAN_OPTIONS=halt_on_error=1 "./build/fuzz/fuzz/$1" "$work" \
        -max_total_time="${FUZZ_SECONDS:-60}" -max_len="$3" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$1-" > "build/fuzz/$1.log" 2>&1 || status=$?
    echo "$1:"
    grep -E "stat::number_of_executed_units|load, save|ERROR|SUMMARY" "build/fuzz/$1.log" || true
    if [ "$status" -ne 0 ]; then tail -40 "build/fuzz/$1.log"; fi
}
run_target fuzz_config_reader fuzz/corpus 4096
run_target fuzz_import_reader fuzz/corpus_import 8192
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzzing found a failing input (kept in $findings)"
    exit 1
fi
echo "fuzzing: no finding"
