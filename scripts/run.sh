#!/bin/sh
# Installs what is missing, builds the program and starts it. Without hardware configured it
# starts the simulated M-Bus network and points the program at it; on the first run it also
# creates a demo administrator account and prints its credentials once.
#
#   scripts/run.sh [--link serial|gateway|lumo|xport|rvnq] [--new-demo-account]
#
# --link picks how the program reaches the simulated network: its serial port (the default),
# a gateway that dials in to the program's listener, a LUMO-2 server version, or a Xport bridge;
# rvnq points the serial port at the simulated RVN-Q wireless receiver instead.
# Settings that name real hardware are never changed; in settings this script wrote, the link's
# keys are changed for the link asked for and every other key stays. TOVIKSET_SIM_PORT sets the
# loopback TCP port (default: the link's own).
# --new-demo-account gives the account "demo" a new password (making it again as an Administrator
# with every right) and prints it once; the other accounts stay as they are.
# TOVIKSET_BUILD_DIR names the build folder (default build/), TOVIKSET_JOBS the number of build
# jobs (default: one per core, bounded by the free memory).
set -eu
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/common.sh"
# shellcheck source=scripts/ini_set.sh
. "$(dirname "$0")/ini_set.sh"

link=""
new_demo=""
while [ $# -gt 0 ]; do
    case "$1" in
        --link)
            [ $# -ge 2 ] || { echo "run.sh: --link needs serial, gateway, lumo, xport or rvnq" >&2; exit 2; }
            link="$2"
            shift 2
            ;;
        --link=*)
            link="${1#--link=}"
            shift
            ;;
        --new-demo-account)
            new_demo=1
            shift
            ;;
        -h | --help)
            # The comment at the top of this file, up to the first line of code.
            awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
            exit 0
            ;;
        *)
            echo "run.sh: unknown option $1 (try --help)" >&2
            exit 2
            ;;
    esac
done
case "$link" in
    "" | serial | gateway | lumo | xport | rvnq) ;;
    *)
        echo "run.sh: unknown link '$link': use serial, gateway, lumo, xport or rvnq" >&2
        exit 2
        ;;
esac

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The program's target also renders the user manual beside it (Help > User Manual).
cmake --build "$build" -j "$jobs" --target tovikset tovikset-sim tovikset-users

program_dir="$build/src/gui"
settings="$program_dir/tovikset.ini"
sim_link="$program_dir/tovikset-sim.tty"
rvnq_link="$program_dir/tovikset-sim-rvnq.tty"  # the simulated RVN-Q receiver's device
accounts="$program_dir/files/users.dat"
users_tool="$build/tools/tovikset-users"
sim_choice="$program_dir/tovikset-sim.link"  # the link and port the settings were written for
network="1.2.3.4"  # the simulated gateways' network number

# Without --link, a run keeps the link its settings were written for.
asked="$link"
if [ -z "$link" ] && [ -f "$sim_choice" ]; then
    read -r link saved_port <"$sim_choice" || true
    case "$link" in gateway | lumo | xport | rvnq) ;; *) link="" ;; esac
    [ -n "${saved_port:-}" ] && [ -z "${TOVIKSET_SIM_PORT:-}" ] && TOVIKSET_SIM_PORT="$saved_port"
fi

case "$link" in
    gateway) port="${TOVIKSET_SIM_PORT:-59615}" ;;
    lumo) port="${TOVIKSET_SIM_PORT:-59616}" ;;
    xport) port="${TOVIKSET_SIM_PORT:-10001}" ;;
    *) port="" ;;
esac
case "$port" in
    "") ;;
    *[!0-9]* | 0*)
        echo "run.sh: TOVIKSET_SIM_PORT must be a port number 1..65535" >&2
        exit 2
        ;;
    *)
        if [ "$port" -gt 65535 ]; then
            echo "run.sh: TOVIKSET_SIM_PORT must be a port number 1..65535" >&2
            exit 2
        fi
        ;;
esac

# Settings for the simulated network over the chosen link; the serial port always names one of
# the simulator's devices, which is how a later run knows these settings are its own. A first
# run writes the whole file; a later --link changes only the keys of the link, so the scan range,
# the language, Fast replies and everything else set in the program stay.
write_settings() {
    if [ ! -f "$settings" ]; then
        {
            printf '[Com port]\r\nName=%s\r\nSpeed=2400\r\nParity=Even\r\n' "$sim_link"
            # The simulated network's Tovik receiver.
            printf '[Tovik]\r\nPrimary=30\r\nSecondary=00000001\r\n'
            # A scan of 0..0 would only show the two factory-fresh meters colliding at address 0.
            printf '[Mbus]\r\nSearchFrom=0\r\nSearchTo=20\r\n'
        } >"$settings.tmp"
        mv "$settings.tmp" "$settings"
    fi
    # The serial port's speed and parity are the device's: they change only when the port moves
    # between the meters' bus and the RVN-Q receiver.
    if [ "$link" = rvnq ]; then
        uses_device "$rvnq_link" || set -- "Com port" Speed 9600 "Com port" Parity None
        set -- "$@" "Com port" Name "$rvnq_link"
    else
        uses_device "$sim_link" || set -- "Com port" Speed 2400 "Com port" Parity Even
        set -- "$@" "Com port" Name "$sim_link"
    fi
    use_ethernet=0 use_lumo=0 use_xport=0
    case "$link" in
        gateway)
            use_ethernet=1
            set -- "$@" Ethernet Port "$port" Ethernet AutoOpen 1 Ethernet ListenAddress 127.0.0.1 \
                Ethernet AcceptedNetworks "$network"
            ;;
        lumo)
            use_lumo=1
            set -- "$@" NODRA IP 127.0.0.1 NODRA Port "$port" NODRA NetNumber "$network"
            ;;
        xport)
            use_xport=1
            set -- "$@" NODRA IP 127.0.0.1 NODRA Port "$port"
            ;;
    esac
    ini_set "$settings" "$@" Misc UseEthernet "$use_ethernet" Misc UseLumoServ "$use_lumo" Misc UseNODRA "$use_xport"
    printf '%s %s\n' "${link:-serial}" "$port" >"$sim_choice"
}

uses_device() { grep -qi "^Name=$1.\{0,1\}\$" "$settings"; }
uses_sim() { grep -qi -e "^Name=$sim_link" -e "^Name=$rvnq_link" "$settings"; }

if [ ! -f "$settings" ]; then
    write_settings
    echo "No settings file yet: the program is set up for the simulated M-Bus network${link:+ ($link link)}."
elif [ -n "$asked" ] && uses_sim; then
    write_settings
    echo "Settings changed for the simulated M-Bus network's $link link (its keys only)."
elif ! uses_sim; then
    [ -n "$asked" ] && echo "run.sh: $settings names other hardware; --link $asked is ignored" \
        "(remove the file to start afresh)." >&2
    link=""
fi

# A demo administrator with every right and a fresh random password: made on the first run, and
# again on --new-demo-account, which changes only the record of "demo" in the accounts file.
demo_hint="scripts/run.sh --new-demo-account makes a new one"
if [ -n "$new_demo" ] || [ ! -f "$accounts" ]; then
    password="$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 10)"
    done_what="$(printf '%s\n' "$password" | "$users_tool" add "$accounts" demo Administrator \
        --device --comm --display)"
    case "$done_what" in
        changed*) echo "New demo account: user demo, password $password (shown only this once; $demo_hint)." ;;
        *) echo "Demo account created: user demo, password $password (shown only this once; $demo_hint)." ;;
    esac
elif "$users_tool" list "$accounts" 2>/dev/null | cut -f 1 | grep -qx demo; then
    echo "Log in as demo with the password shown when it was made; if it is lost, $demo_hint."
fi

sim_pid=""
sim_out=""
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    [ -z "$sim_out" ] || rm -rf "$sim_out"
}
trap stop_sim EXIT INT TERM

# The simulator runs whenever the settings use its port; the TCP device matches the settings.
# It prints its device (and TCP addresses) on standard output: kept for the sentence below.
if uses_sim; then
    set -- --link "$sim_link" --rvnq-link "$rvnq_link" --quiet --network "$network"
    case "$link" in
        gateway) set -- "$@" --gateway-dial "127.0.0.1:$port" ;;
        lumo) set -- "$@" --lumo-server "$port" ;;
        xport) set -- "$@" --xport "$port" ;;
    esac
    sim_out="$(mktemp -d)"
    "$build/sim/cli/tovikset-sim" "$@" >"$sim_out/started" &
    sim_pid=$!
    i=0
    while [ ! -s "$sim_out/started" ] && kill -0 "$sim_pid" 2>/dev/null && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    device="$(head -n 1 "$sim_out/started")"
    if [ -z "$device" ]; then
        echo "run.sh: the simulated M-Bus network did not start" >&2
        exit 1
    fi
    echo "Simulated M-Bus network on $device (the program's serial port $sim_link leads to it)."
    while [ ! -e "$rvnq_link" ] && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    echo "Simulated RVN-Q receiver on $rvnq_link (the simulator lists its radio meters and their keys)."
    case "$link" in
        gateway) echo "A simulated gateway dials in to the program's listener on 127.0.0.1:$port." ;;
        lumo) echo "Simulated LUMO-2 server version on 127.0.0.1:$port (network number $network)." ;;
        xport) echo "Simulated Xport bridge on 127.0.0.1:$port." ;;
    esac
fi

"$program_dir/tovikset"
