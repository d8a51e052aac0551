#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Instructions per run, counted by callgrind, for one run of each command
# family, next to a minimal static C program that writes the head block with
# one write(2), linked with glibc (the yardstick of --check) and, where
# musl-gcc is installed, with musl (for the record: the release program is
# linked with musl, whose start-up is a small part of glibc's).
#
#   bench/instructions.sh [--check] [--env FILE] [PROGRAM]
#
# PROGRAM is a built sys.exe (default: build/bench-native/sys.exe, which is
# configured and built when missing).  With --check the exit status is 1
# when any command costs more than 1.15 times the C program.
#
# glibc's start-up reads every environment variable, so both counts grow
# with the environment while the difference between them stays put: the
# ratio is only comparable between runs in the same environment.  --env runs
# both programs in exactly the variables of FILE (one NAME=VALUE a line);
# bench/environment is a login shell's, which CI uses.  Without --env the
# caller's environment is used.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
envfile=
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1; shift ;;
    --env) envfile=$2; shift 2 ;;
    *) break ;;
  esac
done
program=${1:-}
limit=1.15

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "$program" ]; then
  program=build/bench-native/sys.exe
  if [ ! -x "$program" ]; then
    cmake -S . -B build/bench-native -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/bench-native --target sys -j "$(nproc)" >/dev/null
  fi
fi
# The program checks its own name: run it as sys.exe whatever it is called.
ln "$program" "$work/sys.exe" 2>/dev/null || cp "$program" "$work/sys.exe"
cc -O2 -static -o "$work/minimal" bench/minimal.c
musl=
if command -v musl-gcc >/dev/null; then
  musl-gcc -O2 -static -o "$work/minimal-musl" bench/minimal.c
  musl=$work/minimal-musl
fi

# The two programs must write the same head block: a program that failed
# its name check would count few instructions for nothing.
if ! cmp -s <("$work/minimal") <("$work/sys.exe" header Hello UTF-8); then
  echo "sys.exe header Hello UTF-8 does not write what bench/minimal.c writes" >&2
  exit 2
fi

# Prints the instructions of one run of "$@", its output thrown away.
valgrind=$(command -v valgrind)
runner=()
if [ -n "$envfile" ]; then
  mapfile -t variables <"$envfile"
  runner=(env -i "${variables[@]}")
fi
count() {
  "${runner[@]}" "$valgrind" --tool=callgrind --callgrind-out-file="$work/out" "$@" \
    >/dev/null 2>"$work/log" </dev/null
  sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/log"
}

base=$(count "$work/minimal")
musl_base=
[ -n "$musl" ] && musl_base=$(count "$musl")
if [ -n "$envfile" ]; then
  echo "environment: the ${#variables[@]} variables of $envfile"
else
  echo "environment: the caller's, $(env | wc -l) variables"
fi
printf '%-44s %10s %7s %7s\n' command instructions ratio "x musl"
printf '%-44s %10d %7s\n' "minimal C program (static glibc, one write)" "$base" 1.000
[ -n "$musl_base" ] &&
  printf '%-44s %10d %7s %7s\n' "minimal C program (static musl, one write)" "$musl_base" \
    "$(awk -v n="$musl_base" -v b="$base" 'BEGIN { printf "%.3f", n / b }')" 1.000

failed=0
run() {
  local n
  n=$(count "$work/sys.exe" "$@")
  local ratio
  ratio=$(awk -v n="$n" -v b="$base" 'BEGIN { printf "%.3f", n / b }')
  local to_musl=-
  [ -n "$musl_base" ] && to_musl=$(awk -v n="$n" -v b="$musl_base" 'BEGIN { printf "%.3f", n / b }')
  local mark=""
  if awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r > l) }'; then
    mark="  > $limit"
    failed=1
  fi
  printf '%-44s %10d %7s %7s%s\n' "$*" "$n" "$ratio" "$to_musl" "$mark"
}

run header Hello UTF-8
for list in body body2 align frame rules table tr td valign input_type; do
  run "sel_$list"
done
run data body
run data txt-dec
run data txt-dec_j
run list txtdec
run body
run body '#FFFFFF' '#000000'
run body '#FFFFFF' '#000000' '#0000FF' '#FF0000' '#00FF00'
run body bg.png '#FFFFFF' '#' '#0000FF' '#' '#00FF00'
run body-bg bg.png '#000000'
run body-bg bg.png '#000000' '#0000FF' '#FF0000' '#00FF00'
run href https://example.com/ 1 1 'Example'
run br 3
run page-ref https://example.com/
run page-ref https://example.com/ 5 'Moved'
run sys ver
run bogus

if [ "$check" = 1 ] && [ "$failed" = 1 ]; then
  echo "some command costs more than $limit times the C program" >&2
  exit 1
fi
