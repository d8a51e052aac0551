# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The packages are reproducible: two fresh clones of this commit, in folders
# of different names, built one after the other, must give the same .deb,
# .rpm and .tar.gz, byte for byte.  (Every time stamp in them is the
# commit's, from cmake/cpack_time.cmake; the RPM's build host is fixed, by
# cmake/packaging_rpm.cmake.)  Builds what is committed, not the work tree.
# With architectures as arguments (arm64, armhf), the packages of their
# cross builds (the release-ARCH presets) instead.
set -euo pipefail
. .ci/lib/apt.sh

rpm_tools_install
command -v git >/dev/null || {
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 git
}

native=$(dpkg --print-architecture)
arches=("${@:-$native}")
commit=$(git rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The folder, below a clone, of the packages for architecture $1.
build_dir() {
  if [ "$1" = "$native" ]; then echo build; else echo "build/release-$1"; fi
}

# Clones the commit into $1 and makes its packages for each architecture.
build_packages() {
  git clone -q --no-hardlinks --no-checkout "$PWD" "$1"
  git -C "$1" checkout -q "$commit"
  local arch build
  for arch in "${arches[@]}"; do
    build=$1/$(build_dir "$arch")
    if [ "$arch" = "$native" ]; then
      cmake -S "$1" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    else
      (cd "$1" && cmake --preset "release-$arch" >/dev/null)
    fi
    cmake --build "$build" -j "$(nproc)" >/dev/null
    (cd "$build" && cpack >/dev/null)
  done
}

start=$(date +%s)
build_packages "$work/one"
sleep 2 # so that no two steps of the builds can fall into the same second
build_packages "$work/second-clone"
echo "-- two builds of $commit (${arches[*]}) in $(( $(date +%s) - start )) s"

same=1
for arch in "${arches[@]}"; do
  dir=$(build_dir "$arch")
  packages=$(cd "$work/one/$dir" && ls htmlpieces_*.deb htmlpieces-*.rpm htmlpieces-*.tar.gz)
  [ "$(echo "$packages" | wc -l)" = 3 ] || { echo "$arch: packages $packages" >&2; exit 1; }
  for package in $packages; do
    a="$work/one/$dir/$package"
    b="$work/second-clone/$dir/$package"
    if cmp -s "$a" "$b"; then
      echo "$package: the same bytes in both builds ($(sha256sum <"$a" | cut -c1-16)…)"
    else
      same=0
      echo "$package differs between the two builds:"
      cmp -l "$a" "$b" | head -n 5 || true
    fi
  done
done
[ "$same" = 1 ]
