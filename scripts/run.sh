#!/bin/sh
# Installs what is missing, builds the program and starts it. Without hardware configured it
# starts the simulated M-Bus network and points the program at it; on the first run it also
# creates a demo administrator account and prints its credentials once.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${TOVIKSET_BUILD_DIR:-$root/build}")"
jobs="${TOVIKSET_JOBS:-2}"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target tovikset tovikset-sim tovikset-users

program_dir="$build/src/gui"
settings="$program_dir/tovikset.ini"
sim_link="$program_dir/tovikset-sim.tty"
accounts="$program_dir/files/users.dat"

# First run: the settings point at the simulated network.
if [ ! -f "$settings" ]; then
    printf '[Com port]\r\nName=%s\r\nSpeed=2400\r\nParity=Even\r\n' "$sim_link" >"$settings"
    echo "No settings file yet: the program is set up for the simulated M-Bus network."
fi

# First run: a demo administrator with every right and a fresh random password.
if [ ! -f "$accounts" ]; then
    mkdir -p "$program_dir/files"
    password="$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 10)"
    printf '%s\n' "$password" | "$build/tools/tovikset-users" add "$accounts" demo Administrator \
        --device --comm --display >/dev/null
    echo "Demo account created. User: demo  Password: $password  (shown only this once)"
fi

sim_pid=""
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
}
trap stop_sim EXIT INT TERM

# The simulator runs whenever the settings use its port.
if grep -qi "^Name=$sim_link" "$settings"; then
    "$build/sim/cli/tovikset-sim" --link "$sim_link" --quiet &
    sim_pid=$!
    i=0
    while [ ! -e "$sim_link" ] && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    echo "Simulated M-Bus network on $sim_link"
fi

"$program_dir/tovikset"
