#!/bin/sh
# Builds and runs the tests under the sanitizers: the whole suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the programs that run threads (scenario, sim, io, and cli, whose
# tovikset-cli runs the search worker) with ThreadSanitizer. Each build folder is configured once
# and reused on later runs.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
base="$(realpath -m "${TOVIKSET_BUILD_DIR:-$root/build}")"
jobs="${TOVIKSET_JOBS:-2}"
export QT_QPA_PLATFORM=offscreen

# Sanitizer builds warn where the optimiser sees less (maybe-uninitialized false positives);
# the normal build keeps warnings as errors.
configure() {
    if [ ! -f "$1/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIKSET_WERROR=OFF \
            -DTOVIKSET_BENCH=OFF -DTOVIKSET_SANITIZE="$2"
    fi
}

asan="$base-asan"
configure "$asan" "address,undefined"
cmake --build "$asan" -j "$jobs"
(
    cd "$asan"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --output-on-failure -j "$jobs" --timeout 600
)

# Only the programs with threads; every test added to their folders is picked up.
tsan="$base-tsan"
configure "$tsan" "thread"
thread_tests="tests_scenario tests_sim tests_io tests_cli"
cmake --build "$tsan" -j "$jobs" --target $thread_tests tovikset-sim
(
    cd "$tsan"
    export TSAN_OPTIONS="suppressions=$root/.ci/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    for t in $thread_tests; do
        echo "ThreadSanitizer: $t"
        "./tests/$t" --gtest_brief=1
    done
)
