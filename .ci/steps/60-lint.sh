# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Lint: no C++ file under src/, tests/ or fuzz/ that clang-format would change,
# and no clang-tidy finding in src/ (checks in .clang-tidy, all of them errors).
set -euo pipefail

need=()
command -v clang-format >/dev/null || need+=(clang-format)
command -v clang-tidy >/dev/null || need+=(clang-tidy)
command -v run-clang-tidy >/dev/null || need+=(clang-tidy)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${need[@]}"
fi

echo "-- clang-format $(grep -o -m 1 '[0-9][0-9.]*' <<<"$(clang-format --version)")"
unformatted=()
while IFS= read -r -d '' f; do
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
  fi
done < <(find src tests fuzz -name node_modules -prune -o \
           \( -name '*.cpp' -o -name '*.h' \) -type f -print0 2>/dev/null | sort -z)
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "clang-format would change these files (run: clang-format -i FILE):"
  printf '  %s\n' "${unformatted[@]}"
  format_failed=1
else
  echo "clang-format: every file is formatted"
  format_failed=0
fi

echo "-- clang-tidy $(clang-tidy --version | grep -o 'version [0-9.]*')"
build=build/ci-lint
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DHTMLPIECES_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DHTMLPIECES_LIBC=glibc >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
tidy_rc=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$PWD/src/" >"$log" 2>&1 || tidy_rc=$?
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '(warning|error):' || true)
if [ "$tidy_rc" -ne 0 ] || [ -n "$findings" ]; then
  echo "clang-tidy findings in src/:"
  if [ -n "$findings" ]; then echo "$findings"; else sed 's/\x1b\[[0-9;]*m//g' "$log"; fi
  tidy_failed=1
else
  echo "clang-tidy: no findings in src/"
  tidy_failed=0
fi

[ "$format_failed" -eq 0 ] && [ "$tidy_failed" -eq 0 ]
