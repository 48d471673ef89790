#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a short while on its seeds, as a
# regression check. Seeds live in fuzz/corpus/<target>/; new inputs found go to a scratch folder.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
base="$(realpath -m "${TOVIKSET_BUILD_DIR:-$root/build}")"
jobs="${TOVIKSET_JOBS:-2}"
seconds="${TOVIKSET_FUZZ_SECONDS:-20}"
build="$base-fuzz"

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTOVIKSET_FUZZ=ON -DTOVIKSET_GUI=OFF -DTOVIKSET_TESTS=OFF -DTOVIKSET_BENCH=OFF -DTOVIKSET_WERROR=OFF
fi
cmake --build "$build" -j "$jobs"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "$build"/fuzz/fuzz_*; do
    name="$(basename "$target")"
    name="${name#fuzz_}"
    mkdir -p "$scratch/$name"
    seeds="$root/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    echo "fuzz: $name for ${seconds}s"
    if ! (cd "$scratch" && "$target" -max_total_time="$seconds" -print_final_stats=0 \
        -artifact_prefix="$scratch/" "$scratch/$name" $seeds >"$scratch/$name.log" 2>&1); then
        tail -n 60 "$scratch/$name.log"
        mkdir -p "$base-fuzz-crashes"
        cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$base-fuzz-crashes/" 2>/dev/null || true
        echo "fuzz: $name failed; the input is in $base-fuzz-crashes"
        status=1
    fi
done
exit $status
