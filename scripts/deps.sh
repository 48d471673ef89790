#!/bin/sh
# Installs the Debian packages the build, the tests and the fuzz targets (clang, libFuzzer)
# need; does nothing when all are present.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev libqt6opengl6-dev \
libgl-dev libsodium-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core \
clang libclang-rt-dev qt6-translations-l10n"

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
