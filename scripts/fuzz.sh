#!/bin/sh
# Builds the libFuzzer targets with clang and runs them on their seeds, as a regression check.
# The run lasts about TOVIKSET_FUZZ_SECONDS (default 300) however many targets there are: the
# targets run side by side, up to one per job, and share that time equally. Seeds live in
# fuzz/corpus/<target>/; new inputs found go to a scratch folder, failing ones to build-fuzz-crashes/.
set -eu
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/common.sh"
base="$build"
seconds="${TOVIKSET_FUZZ_SECONDS:-300}"
case "$seconds" in
    "" | *[!0-9]* | 0*)
        echo "fuzz.sh: TOVIKSET_FUZZ_SECONDS must be a whole number of seconds from 1 up" >&2
        exit 2
        ;;
esac
fuzz_build="$base-fuzz"

"$root/scripts/deps.sh" --fuzz
if [ ! -f "$fuzz_build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTOVIKSET_FUZZ=ON -DTOVIKSET_GUI=OFF -DTOVIKSET_TESTS=OFF -DTOVIKSET_BENCH=OFF -DTOVIKSET_WERROR=OFF
fi
cmake --build "$fuzz_build" -j "$jobs"

count=0
for target in "$fuzz_build"/fuzz/fuzz_*; do
    [ -x "$target" ] && count=$((count + 1))
done
if [ "$count" -eq 0 ]; then
    echo "fuzz.sh: no fuzz targets in $fuzz_build/fuzz" >&2
    exit 1
fi
# Target i runs in slot i mod slots; each slot runs its targets one after the other.
slots="$jobs"
[ "$slots" -le "$count" ] || slots="$count"
rounds=$(((count + slots - 1) / slots))
each=$((seconds / rounds))
[ "$each" -ge 1 ] || each=1
echo "fuzz: $count targets, $slots at a time, ${each}s each"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

run_target() {
    name="$(basename "$1")"
    name="${name#fuzz_}"
    mkdir -p "$scratch/$name"
    seeds="$root/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    echo "fuzz: $name for ${each}s"
    if ! (cd "$scratch" && "$1" -max_total_time="$each" -print_final_stats=0 \
        -artifact_prefix="$scratch/$name-" "$scratch/$name" $seeds >"$scratch/$name.log" 2>&1); then
        : >"$scratch/$name.failed"
    fi
}

slot() {
    i=0
    for target in "$fuzz_build"/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        if [ $((i % slots)) -eq "$1" ]; then run_target "$target"; fi
        i=$((i + 1))
    done
}

pids=""
s=0
while [ "$s" -lt "$slots" ]; do
    slot "$s" &
    pids="$pids $!"
    s=$((s + 1))
done
status=0
for pid in $pids; do
    wait "$pid" || status=1
done
[ "$status" -eq 0 ] || echo "fuzz: a slot of targets stopped early" >&2

# The reports come after all the runs, so that they are not mixed with each other.
for failed in "$scratch"/*.failed; do
    [ -e "$failed" ] || continue
    name="$(basename "$failed" .failed)"
    tail -n 60 "$scratch/$name.log"
    mkdir -p "$base-fuzz-crashes"
    cp "$scratch/$name"-crash-* "$scratch/$name"-leak-* "$scratch/$name"-timeout-* "$scratch/$name"-oom-* \
        "$base-fuzz-crashes/" 2>/dev/null || true
    echo "fuzz: $name failed; the input is in $base-fuzz-crashes"
    status=1
done
exit $status
