# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The shipped program: the README's release build, linked statically against
# musl; the end-to-end tables run against it, and its start-up is timed for
# the record (not checked: wall time depends on the machine).
set -euo pipefail

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
program=build/release/sys.exe

# Static: no program interpreter.  musl: its start-up code, none of glibc's.
headers=$(readelf -lW "$program")
if grep -q 'INTERP' <<<"$headers"; then
  echo "$program is linked dynamically" >&2
  exit 1
fi
symbols=$(nm "$program")
if ! grep -qw '__init_libc' <<<"$symbols" || grep -qw '__libc_setup_tls' <<<"$symbols"; then
  echo "$program is not linked with musl" >&2
  exit 1
fi
echo "-- $program: static, musl"

# Only the count, and every case that failed with what it found.
log=$(mktemp)
status=0
python3 tests/e2e/run_e2e.py --program "$program" --convention native >"$log" 2>&1 || status=$?
awk '/^FAIL /{show=1; print; next} /^ /{if (show) print; next} {show=0}' "$log"
tail -n 1 "$log"
rm -f "$log"
[ "$status" = 0 ]
python3 bench/startup/startup.py --rounds 300 --env bench/environment "$program"
