#!/bin/sh
# Installs what is missing, builds everything and runs the tests. With --all (as CI runs it) it
# also runs the suite under the sanitizers and every fuzz target for a short while.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${TOVIKSET_BUILD_DIR:-$root/build}")"
jobs="${TOVIKSET_JOBS:-2}"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300)

if [ "${1:-}" = "--all" ]; then
    "$root/scripts/sanitize.sh"
    "$root/scripts/fuzz.sh"
fi
