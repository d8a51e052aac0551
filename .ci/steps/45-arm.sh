# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The ARM programs: cross-built for arm64 and armhf, linked statically
# against each architecture's musl, every test run under qemu-user (named
# on the command line, no binfmt): the unit tests and every end-to-end
# group, in the native and in the Windows-text convention.  The armhf
# program linked with static glibc, the fallback where musl is missing,
# runs the end-to-end tables too.  Meanwhile both packages get the checks
# of 80-package.sh, and two clones must give the same bytes
# (85-reproducible.sh).
set -euo pipefail
. .ci/lib/apt.sh
. .ci/lib/cross.sh
start=$(date +%s)

cross_install
# (Each version's first line, taken from the whole: under pipefail,
# "| head -n 1" fails when head leaves before the program has written.)
for arch in "${CROSS_ARCHES[@]}"; do
  compiler=$("$(cross_triple "$arch")-g++" --version)
  emulator=$("$(cross_emulator "$arch")" --version)
  echo "-- $arch: ${compiler%%$'\n'*}, ${emulator%%$'\n'*}"
done

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One line for a test build that passed: its unit tests, and the runner's
# counts over all end-to-end groups, with every skip line the runner
# printed (CTest keeps what passing tests print in LastTest.log).
count_tests() {
  awk -v preset="$1" '
    / Testing: / { unit_test = $0 ~ / Testing: [A-Za-z]+\./ }
    /^Test Passed\.$/ && unit_test { unit++ }
    /^skip / { print "    " $0 }
    /^[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$/ { passed += $1; skipped += $5 }
    END { printf "%s: %d unit tests passed; end-to-end %d passed, %d skipped\n",
                 preset, unit, passed, skipped }
  ' "build/$1/Testing/Temporary/LastTest.log"
}

test_build() {
  if CMAKE_BUILD_PARALLEL_LEVEL=4 cmake --workflow --preset "$1" >"$logs/$1.log" 2>&1; then
    count_tests "$1" >"$logs/$1.result"
  else
    echo "FAILED: cmake --workflow --preset $1" >"$logs/$1.result"
    return 1
  fi
}

# The fallback: the armhf program with static glibc.
glibc_fallback() {
  local build=build/ci-armhf-glibc
  if cmake --preset release-armhf -B "$build" -DHTMLPIECES_LIBC=glibc \
       -DHTMLPIECES_WERROR=ON >"$logs/glibc.log" 2>&1 &&
     cmake --build "$build" -j 4 >>"$logs/glibc.log" 2>&1 &&
     grep -qw __libc_setup_tls <<<"$(nm "$build/sys.exe")" &&
     HTMLPIECES_EMULATOR=$(cross_emulator armhf) python3 tests/e2e/run_e2e.py \
       --program "$build/sys.exe" --convention native >>"$logs/glibc.log" 2>&1; then
    echo "release-armhf with glibc: end-to-end $(tail -n 1 "$logs/glibc.log")" >"$logs/glibc.result"
  else
    echo "FAILED: release-armhf with glibc" >"$logs/glibc.result"
    return 1
  fi
}

pids=()
for arch in "${CROSS_ARCHES[@]}"; do
  for preset in "test-$arch" "windows-text-$arch"; do
    test_build "$preset" &
    pids+=($!)
  done
done
glibc_fallback &
pids+=($!)

# The packages one at a time: each is installed and removed again.
failed=0
for arch in "${CROSS_ARCHES[@]}"; do
  echo "-- the $arch package"
  bash .ci/steps/80-package.sh "$arch" || failed=1
done
echo "-- the ARM packages, twice"
bash .ci/steps/85-reproducible.sh "${CROSS_ARCHES[@]}" || failed=1

for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
for result in "$logs"/*.result; do
  cat "$result"
  if grep -q '^FAILED' "$result"; then
    tail -n 60 "${result%.result}.log"
  fi
done
echo "-- ARM builds, tests and packages took $(( $(date +%s) - start )) s"
[ "$failed" = 0 ]
