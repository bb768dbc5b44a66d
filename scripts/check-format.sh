#!/bin/sh
# The C++ files changed since the code style was written down (the commit
# that added .clang-format) must be formatted as .clang-format says; files
# nobody touched since keep their look until they are changed. With BASE
# given, the files changed since that commit instead.
set -eu
cd "$(dirname "$0")/.."
base=${1:-$(git log --diff-filter=A --format=%H -- .clang-format | tail -n 1)}
if [ -z "$base" ]; then
    echo "no commit added .clang-format; nothing to check"
    exit 0
fi
files=$(git diff --name-only --diff-filter=ACMR "$base" HEAD -- '*.cpp' '*.h')
files="$files $(git diff --name-only --diff-filter=ACMR HEAD -- '*.cpp' '*.h')"
checked=0
failed=0
for f in $files; do
    [ -f "$f" ] || continue
    checked=$((checked + 1))
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
        echo "not formatted: $f (clang-format -i $f)"
        failed=$((failed + 1))
    fi
done
echo "format: $checked changed files checked, $failed not formatted"
[ "$failed" -eq 0 ]
