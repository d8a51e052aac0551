# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The libFuzzer target, built by the fuzz preset (clang with AddressSanitizer
# and UndefinedBehaviorSanitizer), run for 60 seconds from the seed corpus.
# Any crash, leak, timeout, failed check or out-of-memory fails the step.
set -euo pipefail

need=()
command -v clang++ >/dev/null || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 "${need[@]}"
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

# The fuzzer adds what it finds to its corpus folder: a copy keeps the tree
# as it is.  Findings go to the same temporary folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r fuzz/corpus "$work/corpus"
mkdir "$work/findings"
rc=0
build/fuzz/fuzz_run_command -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/fuzz_run_command.dict -artifact_prefix="$work/findings/" -print_final_stats=1 \
  "$work/corpus" >"$work/log" 2>&1 || rc=$?
grep -E '^#[0-9]+.*DONE|^stat::(number_of_executed_units|peak_rss_mb)' "$work/log" || true
if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
  echo "fuzz_run_command: finding (status $rc)"
  tail -n 60 "$work/log"
  for f in "$work/findings"/*; do
    [ -e "$f" ] && { echo "-- $(basename "$f"):"; head -n 20 <<<"$(od -c "$f")"; }
  done
  exit 1
fi
echo "fuzz_run_command: no finding in 60 seconds"
