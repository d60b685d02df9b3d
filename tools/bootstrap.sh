#!/usr/bin/env bash
# Installs the Debian packages the builds need, when they are missing.
# As root it installs them; otherwise it prints the apt-get line and stops.
set -euo pipefail

need_i386=0
packages=(cmake ninja-build g++ g++-multilib clang googletest libgtest-dev libbenchmark-dev
          libpng-dev zlib1g-dev libgif-dev libsdl2-dev pkg-config
          libpng-dev:i386 zlib1g-dev:i386 libgif-dev:i386)
# `--windows`: instead, what the Windows stage needs: the mingw-w64 cross
# compiler, zlib for it, and Wine (32-bit) to run what it builds.
if [ "${1:-}" = --windows ]; then
  shift
  packages=(g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine32:i386)
fi
for p in "$@"; do packages+=("$p"); done

missing=()
for p in "${packages[@]}"; do
  [[ $p == *:i386 ]] && need_i386=1
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap: missing packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  cmd="apt-get update && apt-get install -y ${missing[*]}"
  [ $need_i386 -eq 1 ] && cmd="dpkg --add-architecture i386 && $cmd"
  echo "bootstrap: run as root:  sudo sh -c '$cmd'"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ $need_i386 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
