#!/usr/bin/env bash
# Installs the Debian packages the builds need, when any is missing (Debian 12, as root).
set -eu
packages=(cmake make g++ g++-i686-linux-gnu g++-mingw-w64-i686 binutils-mingw-w64-i686 qemu-user-static
  libc6:i386 libstdc++6:i386 libgcc-s1:i386 googletest libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev fonts-dejavu-core libmuparser-dev clang libclang-rt-14-dev
  zlib1g-dev zlib1g-dev:i386 libz-mingw-w64-dev zip libxml2-utils libsquish-dev:i386 libbenchmark-dev:i386
  glslang-dev spirv-tools libvulkan-dev mesa-vulkan-drivers libboost-wave-dev:i386 python3)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
if [ "$(id -u)" != 0 ]; then
  echo "setup: run as root to install the packages above" >&2
  exit 1
fi
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
