#!/bin/sh
# Installs what is missing, builds the program and starts it. Without hardware configured it
# starts the simulated M-Bus network and points the program at it; on the first run it also
# creates a demo administrator account and prints its credentials once.
#
#   scripts/run.sh [--link serial|gateway|lumo|xport|rvnq]
#
# --link picks how the program reaches the simulated network: its serial port (the default),
# a gateway that dials in to the program's listener, a LUMO-2 server version, or a Xport bridge;
# rvnq points the serial port at the simulated RVN-Q wireless receiver instead.
# Settings that name real hardware are never changed; settings this script wrote are rewritten
# for the link asked for. TOVIKSET_SIM_PORT sets the loopback TCP port (default: the link's own).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${TOVIKSET_BUILD_DIR:-$root/build}")"
jobs="${TOVIKSET_JOBS:-2}"

link=""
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
        -h | --help)
            sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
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
cmake --build "$build" -j "$jobs" --target tovikset tovikset-sim tovikset-users

program_dir="$build/src/gui"
settings="$program_dir/tovikset.ini"
sim_link="$program_dir/tovikset-sim.tty"
rvnq_link="$program_dir/tovikset-sim-rvnq.tty"  # the simulated RVN-Q receiver's device
accounts="$program_dir/files/users.dat"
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
# the simulator's devices, which is how a later run knows these settings are its own.
write_settings() {
    {
        if [ "$link" = rvnq ]; then
            printf '[Com port]\r\nName=%s\r\nSpeed=9600\r\nParity=None\r\n' "$rvnq_link"
        else
            printf '[Com port]\r\nName=%s\r\nSpeed=2400\r\nParity=Even\r\n' "$sim_link"
        fi
        case "$link" in
            gateway)
                printf '[Misc]\r\nUseEthernet=1\r\nUseLumoServ=0\r\nUseNODRA=0\r\n'
                printf '[Ethernet]\r\nPort=%s\r\nAutoOpen=1\r\nListenAddress=127.0.0.1\r\nAcceptedNetworks=%s\r\n' \
                    "$port" "$network"
                ;;
            lumo)
                printf '[Misc]\r\nUseEthernet=0\r\nUseLumoServ=1\r\nUseNODRA=0\r\n'
                printf '[NODRA]\r\nIP=127.0.0.1\r\nPort=%s\r\nNetNumber=%s\r\n' "$port" "$network"
                ;;
            xport)
                printf '[Misc]\r\nUseEthernet=0\r\nUseLumoServ=0\r\nUseNODRA=1\r\n'
                printf '[NODRA]\r\nIP=127.0.0.1\r\nPort=%s\r\n' "$port"
                ;;
        esac
    } >"$settings.tmp"
    mv "$settings.tmp" "$settings"
    printf '%s %s\n' "${link:-serial}" "$port" >"$sim_choice"
}

uses_sim() { grep -qi -e "^Name=$sim_link" -e "^Name=$rvnq_link" "$settings"; }

if [ ! -f "$settings" ]; then
    write_settings
    echo "No settings file yet: the program is set up for the simulated M-Bus network${link:+ ($link link)}."
elif [ -n "$asked" ] && uses_sim; then
    write_settings
    echo "Settings rewritten for the simulated M-Bus network ($link link)."
elif ! uses_sim; then
    [ -n "$asked" ] && echo "run.sh: $settings names other hardware; --link $asked is ignored" \
        "(remove the file to start afresh)." >&2
    link=""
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

# The simulator runs whenever the settings use its port; the TCP device matches the settings.
if uses_sim; then
    set -- --link "$sim_link" --rvnq-link "$rvnq_link" --quiet --network "$network"
    case "$link" in
        gateway) set -- "$@" --gateway-dial "127.0.0.1:$port" ;;
        lumo) set -- "$@" --lumo-server "$port" ;;
        xport) set -- "$@" --xport "$port" ;;
    esac
    "$build/sim/cli/tovikset-sim" "$@" &
    sim_pid=$!
    i=0
    while [ ! -e "$sim_link" ] && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    while [ ! -e "$rvnq_link" ] && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    echo "Simulated M-Bus network on $sim_link"
    echo "Simulated RVN-Q receiver on $rvnq_link (the simulator lists its radio meters and their keys)"
    case "$link" in
        gateway) echo "A simulated gateway dials in to the program's listener on 127.0.0.1:$port" ;;
        lumo) echo "Simulated LUMO-2 server version on 127.0.0.1:$port (network number $network)" ;;
        xport) echo "Simulated Xport bridge on 127.0.0.1:$port" ;;
    esac
fi

"$program_dir/tovikset"
