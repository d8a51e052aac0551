# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The packages are reproducible: two fresh clones of this commit, in folders
# of different names, built one after the other, must give the same .deb and
# .tar.gz, byte for byte.  (Every time stamp in them is the commit's, from
# cmake/cpack_time.cmake.)  Builds what is committed, not the work tree.
set -euo pipefail

command -v git >/dev/null || {
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 git
}

commit=$(git rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Clones the commit into $1 and makes its packages in $1/build.
build_packages() {
  git clone -q --no-hardlinks --no-checkout "$PWD" "$1"
  git -C "$1" checkout -q "$commit"
  cmake -S "$1" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$1/build" -j "$(nproc)" >/dev/null
  (cd "$1/build" && cpack >/dev/null)
}

start=$(date +%s)
build_packages "$work/one"
sleep 2 # so that no two steps of the builds can fall into the same second
build_packages "$work/second-clone"
echo "-- two builds of $commit in $(( $(date +%s) - start )) s"

same=1
for package in htmlpieces_1.0.0_amd64.deb htmlpieces-1.0.0-Linux.tar.gz; do
  a="$work/one/build/$package"
  b="$work/second-clone/build/$package"
  if cmp -s "$a" "$b"; then
    echo "$package: the same bytes in both builds ($(sha256sum <"$a" | cut -c1-16)…)"
  else
    same=0
    echo "$package differs between the two builds:"
    cmp -l "$a" "$b" | head -n 5 || true
  fi
done
[ "$same" = 1 ]
