#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the screen
# saver need, when they are missing; with --fuzz, also the fuzzing toolchain
# that `make fuzz` uses. Safe to run again: it installs nothing that is
# already there.
set -euo pipefail

packages=(
    # Build
    cmake g++ make pkg-config
    libx11-dev libx11-xcb-dev libxcb1-dev libgl-dev libglu1-mesa-dev libjpeg62-turbo-dev
    libxft-dev libfontconfig-dev libcrypt-dev fonts-liberation fonts-dejavu-core
    libgtest-dev
    # Tests: a private X server, a window manager, input and Mesa's software OpenGL
    xvfb xauth xdotool openbox x11-utils x11-xkb-utils libgl1-mesa-dri libxfixes-dev
)

# Fuzzing, only with --fuzz (libFuzzer comes with clang's runtime)
fuzz_packages=(
    clang libclang-rt-dev
)

case "${1:-}" in
    "") ;;
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    *)
        echo "usage: $0 [--fuzz]" >&2
        exit 2
        ;;
esac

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
