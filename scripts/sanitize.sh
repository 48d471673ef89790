#!/bin/sh
# Builds and runs the tests under the sanitizers: the whole suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the programs that run threads (scenario, operations, sim, io, cli,
# history) with ThreadSanitizer. The two variants build and run side by side, sharing the jobs, and
# their lines are marked "asan:" and "tsan:". Each build folder is configured once and reused.
set -eu
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/common.sh"
base="$build"
export QT_QPA_PLATFORM=offscreen

"$root/scripts/deps.sh"

# Sanitizer builds warn where the optimiser sees less (maybe-uninitialized false positives);
# the normal build keeps warnings as errors.
configure() {
    if [ ! -f "$1/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIKSET_WERROR=OFF \
            -DTOVIKSET_BENCH=OFF -DTOVIKSET_SANITIZE="$2"
    fi
}

# The address build compiles and runs the whole suite, about three times the work of the thread
# build's three programs, so it gets about three quarters of the jobs; each gets at least one.
tsan_jobs=$(((jobs + 2) / 4))
[ "$tsan_jobs" -ge 1 ] || tsan_jobs=1
asan_jobs=$((jobs - tsan_jobs))
[ "$asan_jobs" -ge 1 ] || asan_jobs=1

asan_run() {
    asan="$base-asan"
    configure "$asan" "address,undefined"
    cmake --build "$asan" -j "$asan_jobs"
    cd "$asan"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --output-on-failure -j "$asan_jobs" --timeout 600
}

# Only the programs with threads; every test added to their folders is picked up.
tsan_run() {
    tsan="$base-tsan"
    configure "$tsan" "thread"
    thread_tests="tests_scenario tests_operations tests_sim tests_io tests_cli tests_history"
    cmake --build "$tsan" -j "$tsan_jobs" --target $thread_tests tovikset-sim
    cd "$tsan"
    export TSAN_OPTIONS="suppressions=$root/.ci/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    for t in $thread_tests; do
        echo "ThreadSanitizer: $t"
        "./tests/$t" --gtest_brief=1
    done
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one variant in a subshell that stops at its first failure, marks each of its lines with
# the variant's name and keeps its exit status for the summary.
variant() {
    start="$(date +%s)"
    (
        set +e
        (
            set -e
            "$1_run"
        ) 2>&1
        echo $? >"$work/$1.status"
    ) | while IFS= read -r line || [ -n "$line" ]; do printf '%s: %s\n' "$1" "$line"; done
    echo "$1: finished in $(($(date +%s) - start)) s"
}

if [ "$jobs" -ge 2 ]; then
    variant asan &
    asan_pid=$!
    variant tsan &
    tsan_pid=$!
    wait "$asan_pid" || true
    wait "$tsan_pid" || true
else
    variant asan
    variant tsan
fi

status=0
for v in asan tsan; do
    code="$(cat "$work/$v.status" 2>/dev/null || echo 1)"
    if [ "$code" -ne 0 ]; then
        echo "sanitize: the $v run failed (exit status $code)" >&2
        status=1
    fi
done
exit $status
