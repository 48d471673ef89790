#!/bin/sh
# Makes the pictures of the README and the user manual (docs/screenshots/) from the simulated
# M-Bus network: starts a virtual X display (Xvfb), the simulated network and the program with
# fresh demo accounts, and lets a small helper log in, work the windows (scan, full read,
# secondary search, the dialogs in both languages) and grab each one. Installs Xvfb with apt when
# it is missing (a developer's tool, not part of CI's deps). The manual is rendered with the
# pictures at the next build.
set -eu
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/common.sh"
out="$root/docs/screenshots"

if ! command -v Xvfb >/dev/null 2>&1; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    echo "Installing xvfb"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends xvfb
fi

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target tovikset tovikset-sim tovikset-users tovikset_screenshots

work="$(mktemp -d)"
sim_pid=""
x_pid=""
cleanup() {
    for pid in $sim_pid $x_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The simulated network on a pseudo-terminal; the program uses the device the simulator names
# (a /dev/pts path, as a user's own port would read), so the pictures show no folder of this machine.
"$build/sim/cli/tovikset-sim" --quiet >"$work/sim.out" &
sim_pid=$!
i=0
while [ ! -s "$work/sim.out" ] && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
done
sim_link="$(head -n 1 "$work/sim.out")"
[ -e "$sim_link" ] || { echo "The simulated network did not start" >&2; exit 1; }

# A program folder of its own: settings on the simulated network and a demo administrator.
printf '[Com port]\r\nName=%s\r\nSpeed=2400\r\nParity=Even\r\n' "$sim_link" >"$work/tovikset.ini"
mkdir -p "$work/files"
password="$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 10)"
printf '%s\n' "$password" | "$build/tools/tovikset-users" add "$work/files/users.dat" demo Administrator \
    --device --comm --display >/dev/null
# A second account, so the users dialog shows what a technician's row looks like.
printf '%s\n' "$password" | "$build/tools/tovikset-users" add "$work/files/users.dat" tech Operator \
    --device >/dev/null

# The first free display number from :90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
x_pid=$!
i=0
while [ ! -e "/tmp/.X11-unix/X$display" ] && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
done

mkdir -p "$out"
printf '%s\n' "$password" | DISPLAY=":$display" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
    "$build/src/gui/tovikset_screenshots" "$work" "$out" demo
