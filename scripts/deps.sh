#!/bin/sh
# Installs the Debian packages the build and the tests need; does nothing when all are present.
#
#   scripts/deps.sh [--fuzz]
#
# --fuzz also installs clang and its runtime (libFuzzer and the sanitizers), which only the fuzz
# targets need.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libqt6opengl6-dev \
libgl-dev libsodium-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core \
qt6-translations-l10n libmosquitto-dev mosquitto mosquitto-clients \
libsqlite3-dev qt6-charts-dev"
FUZZ_PACKAGES="clang libclang-rt-dev"

case "${1:-}" in
    "") ;;
    --fuzz) PACKAGES="$PACKAGES $FUZZ_PACKAGES" ;;
    -h | --help)
        sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "deps.sh: unknown option $1 (try --help)" >&2
        exit 2
        ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
echo "Installing:$missing"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
