#!/bin/sh
# The background work's own tests and the rooms on their own, then the
# reachability, launch, batch, import and finding tests, built with
# ThreadSanitizer and run with tests/tsan.supp (Debian's Qt is not built with
# it: what Qt allocates and frees inside its own code is left out; every race
# in this program's code is reported and fails the run, whatever thread it
# ran on).
set -eu
cd "$(dirname "$0")/.."
WITH_TESTS=1 ./scripts/install-deps.sh
cmake --preset tsan
tests="test_background_work test_rooms test_reachability test_session_launch test_freerdp_launch test_batch test_import_export test_finding"
cmake --build --preset tsan --target $tests test_other_writers test_shared_inventory
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1"
for t in $tests; do
    echo "== $t under ThreadSanitizer"
    ./build/tsan/tests/$t
done
# Two writers saving the inventory file at once, each on a thread of its own;
# the test's other cases start processes, which the checker does not follow.
echo "== test_other_writers (two writers) under ThreadSanitizer"
./build/tsan/tests/test_other_writers two_writers_in_a_tight_loop_lose_nothing a_change_made_during_a_save_is_kept
echo "== test_shared_inventory (its link and writer threads) under ThreadSanitizer"
# Against a PostgreSQL server of its own. The test starts pg_ctl and kill,
# which fork a process that has threads: each child execs at once.
pg_env="$PWD/build/tsan/postgres.env"
trap 'tests/postgres_fixture.sh stop "$pg_env"' EXIT
tests/postgres_fixture.sh start "$pg_env"
CORLITH_PG_ENV="$pg_env" TSAN_OPTIONS="$TSAN_OPTIONS die_after_fork=0" ./build/tsan/tests/test_shared_inventory
