# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The release, as the README's one command makes it: cmake --workflow
# --preset dist builds the static program for amd64, arm64 and armhf and the
# Windows build, packs each (.deb, .rpm and .tar.gz; the .zip), puts every
# package in build/dist/htmlpieces-VERSION/ with SHA256SUMS, and its tests
# check that folder: each package there once and nothing else, every
# checksum right, the .zip's documents and their links.  80-package.sh and
# 82-rpm.sh check the packages of that folder (and run this step first, so
# that each can run on its own); 85-reproducible.sh makes it twice.
set -Eeuo pipefail
trap 'echo "78-dist.sh: stopped at line $LINENO: ${BASH_COMMAND%%$'"'"'\n'"'"'*}" >&2' ERR
. .ci/lib/apt.sh
. .ci/lib/cross.sh

# What the four builds need: the cross compilers, each architecture's musl
# and the emulators (cross.sh), MinGW-w64, rpmbuild, and musl, gzip and GNU
# tar for the native one (.ci/run installs musl).
rpm_tools_install
cross_install
command -v x86_64-w64-mingw32-g++-posix >/dev/null || apt_install g++-mingw-w64-x86-64

log=build/ci-dist.log
mkdir -p build
start=$(date +%s)
if ! cmake --workflow --preset dist >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "78-dist.sh: cmake --workflow --preset dist failed (the whole log: $log)" >&2
  exit 1
fi
release=$(sed -n 's/^-- The release: \(.*\), [0-9]* packages and SHA256SUMS$/\1/p' "$log")
[ -n "$release" ] || { echo "78-dist.sh: the workflow named no release folder (see $log)" >&2; exit 1; }
grep -E '^ *[0-9]+/[0-9]+ Test +#' "$log" || { echo "78-dist.sh: the workflow ran no test (see $log)" >&2; exit 1; }
echo "-- the release in $(( $(date +%s) - start )) s: ${release#"$PWD"/}:"
sed 's/^\(.\{16\}\)[0-9a-f]*/    \1…/' "$release/SHA256SUMS"
