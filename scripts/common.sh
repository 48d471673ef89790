# Sourced by the scripts (". scripts/common.sh"), not run: sets root (the checkout), build (the
# build folder, TOVIKSET_BUILD_DIR or build/) and jobs (parallel jobs, TOVIKSET_JOBS or what the
# machine can take).
# shellcheck disable=SC2034  # the variables are for the scripts that source this file

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${TOVIKSET_BUILD_DIR:-$root/build}")"

# Kilobytes of memory free for new work: the system's available memory, or less when a cgroup
# (a container) limits this process to less.
free_memory_kb() {
    kb="$(awk '/^MemAvailable:/ { print $2; exit }' /proc/meminfo 2>/dev/null || true)"
    limit="$(cat /sys/fs/cgroup/memory.max 2>/dev/null || true)"
    used="$(cat /sys/fs/cgroup/memory.current 2>/dev/null || true)"
    case "$limit$used" in
        "" | *[!0-9]*) ;;
        *)
            left=$(((limit - used) / 1024))
            if [ -z "$kb" ] || [ "$left" -lt "$kb" ]; then kb="$left"; fi
            ;;
    esac
    echo "${kb:-0}"
}

# One job per core, but no more than one per 1.5 GB of free memory: a compile of the Qt code under
# a sanitizer takes about a gigabyte, and a build that swaps is slower than one that waits.
machine_jobs() {
    cores="$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)"
    by_memory=$(($(free_memory_kb) / 1572864))
    n="$cores"
    if [ "$by_memory" -lt "$n" ]; then n="$by_memory"; fi
    if [ "$n" -lt 1 ]; then n=1; fi
    echo "$n"
}

case "${TOVIKSET_JOBS:-}" in
    "") jobs="$(machine_jobs)" ;;
    *[!0-9]* | 0*)
        echo "$(basename "$0"): TOVIKSET_JOBS must be a whole number from 1 up" >&2
        exit 2
        ;;
    *) jobs="$TOVIKSET_JOBS" ;;
esac
