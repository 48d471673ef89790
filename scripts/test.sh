#!/bin/sh
# Installs what is missing, builds everything and runs the tests. With --all (as CI runs it) it
# also runs the suite under the sanitizers and every fuzz target for a short while.
set -eu
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/common.sh"

all=""
case "${1:-}" in
    "") ;;
    --all) all=1 ;;
    *)
        echo "test.sh: unknown option $1 (use --all or nothing)" >&2
        exit 2
        ;;
esac

"$root/scripts/deps.sh" ${all:+--fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300)

if [ -n "$all" ]; then
    "$root/scripts/sanitize.sh"
    "$root/scripts/fuzz.sh"
fi
