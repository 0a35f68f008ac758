#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and demo the program.
# Does nothing (and does not touch apt) when everything is already installed.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev
    libpq-dev libxlsxwriter-dev
    postgresql postgresql-contrib
    libgtest-dev libgmock-dev googletest libbenchmark-dev python3-openpyxl
    libqt6sql6-psql qt6-translations-l10n
    xvfb xauth fonts-dejavu-core
    clang libclang-rt-14-dev
    dpkg-dev file desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

if [[ $EUID -ne 0 ]]; then
    echo "deps: missing packages: ${missing[*]}" >&2
    echo "deps: run this script as root, or: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive

# The tools run their own throwaway clusters (scripts/pgcluster.sh); keep the
# server package from creating and starting a system-wide cluster on 5432.
if ! dpkg-query -W -f='${Status}' postgresql-common 2>/dev/null | grep -q 'install ok installed'; then
    mkdir -p /etc/postgresql-common/createcluster.d
    if [[ ! -e /etc/postgresql-common/createcluster.d/kavro-no-main.conf ]]; then
        echo 'create_main_cluster = false' > /etc/postgresql-common/createcluster.d/kavro-no-main.conf
    fi
fi

apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
