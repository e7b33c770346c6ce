#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the screen
# saver need, when they are missing. Safe to run again: it installs nothing
# that is already there.
set -euo pipefail

packages=(
    # Build
    cmake g++ make pkg-config
    libx11-dev libgl-dev libglu1-mesa-dev libjpeg62-turbo-dev
    libxft-dev libfontconfig-dev libcrypt-dev fonts-liberation fonts-dejavu-core
    libgtest-dev
    # Tests: a private X server, a window manager, input and Mesa's software OpenGL
    xvfb xauth xdotool openbox x11-utils x11-xkb-utils libgl1-mesa-dri libxfixes-dev
    # Fuzzing (libFuzzer comes with clang's runtime)
    clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    if [[ "$status" != "install ok installed" ]]; then
        missing+=("$package")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
    # The package lists may be missing or old: fetch them once and try again.
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
