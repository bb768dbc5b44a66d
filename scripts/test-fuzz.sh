#!/bin/sh
# Builds the inventory file fuzz target with clang and runs it for a bounded
# time on the project's own seed corpus. A finding fails the run.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found: fuzzing skipped"
    exit 0
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
work="build/fuzz/corpus"
findings="build/fuzz/findings"
rm -rf "$findings"
mkdir -p "$work" "$findings"
cp fuzz/corpus/* "$work/"
status=0
UBSAN_OPTIONS=halt_on_error=1 ./build/fuzz/fuzz/fuzz_config_reader "$work" \
    -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" > build/fuzz/fuzz.log 2>&1 || status=$?
grep -E "stat::number_of_executed_units|load, save|ERROR|SUMMARY" build/fuzz/fuzz.log || true
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    tail -40 build/fuzz/fuzz.log
    echo "fuzzing found a failing input (kept in $findings)"
    exit 1
fi
echo "fuzzing: no finding"
