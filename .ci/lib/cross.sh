# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Sourced by the CI steps that build for other processors: the Debian
# architectures the project cross-builds (cmake/linux-ARCH.cmake is each
# one's toolchain file), and what they need on this machine.
CROSS_ARCHES=(arm64 armhf)

cross_triple() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    *) echo "no cross build for $1" >&2; return 1 ;;
  esac
}

# The user-mode emulator named in the toolchain file of ARCH.
cross_emulator() {
  sed -n 's/^set(HTMLPIECES_CROSS_QEMU \(.*\))$/\1/p' "cmake/linux-$1.cmake"
}

# Installs what is missing for every architecture: the architecture itself
# in dpkg (for musl-dev:ARCH, and for dpkg -i of its package), its cross
# compiler, its musl and the emulators.  Needs .ci/lib/apt.sh.
cross_install() {
  local arch triple need=()
  for arch in "${CROSS_ARCHES[@]}"; do
    triple=$(cross_triple "$arch")
    grep -qx "$arch" <<<"$(dpkg --print-foreign-architectures)" || dpkg --add-architecture "$arch"
    command -v "$triple-g++" >/dev/null || need+=("g++-$triple")
    [ -f "/usr/lib/${triple/-gnu/-musl}/musl-gcc.specs" ] || need+=("musl-dev:$arch")
    command -v "$(cross_emulator "$arch")" >/dev/null || need+=(qemu-user-static)
  done
  [ ${#need[@]} -gt 0 ] || return 0
  mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)
  apt_install "${need[@]}"
}
