#!/bin/sh
# Installs the Debian packages that building and testing polymend need. The one list
# of them; the README's set-up commands and the CI call this script.
set -eu
PACKAGES="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
nlohmann-json3-dev libmeshoptimizer-dev libpng-dev libjs-three zlib1g-dev libeigen3-dev
lib3mf-dev libtinygltf-dev
pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed
man-db chromium"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages:$missing (run this script as root)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
# shellcheck disable=SC2086
apt-get install -y --no-install-recommends $missing
