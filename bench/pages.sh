#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# File pages at the speed of cat: copies of a 512 MiB text file by "page" and
# "file", timed with hyperfine side by side with cat (and with unix2dos for
# the Windows text build), and their peak resident memory next to cat's.
#
#   bench/pages.sh [FOLDER]
#
# FOLDER holds the generated file and the copies (default: a new temporary
# folder, removed at the end); it needs about 1.6 GiB.  The native and the
# Windows text builds are made in build/bench-native and build/bench-wt when
# they are missing.  Needs hyperfine, unix2dos (Debian package dos2unix) and
# /usr/bin/time (package time).  Exits with 1 when a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in hyperfine unix2dos /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install hyperfine dos2unix time python3)" >&2; exit 2; }
done

if [ $# -gt 0 ]; then
  work=$1
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
text=$work/text.txt
out=$work/out

build() {  # build DIR [cmake options]
  local dir=$1
  shift
  if [ ! -x "$dir/sys.exe" ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" --target sys -j "$(nproc)" >/dev/null
  fi
}
build build/bench-native
build build/bench-wt -DHTMLPIECES_WINDOWS_TEXT=ON
# The program checks its own name: run the builds as sys.exe.
mkdir -p "$work/native" "$work/wt"
cp build/bench-native/sys.exe "$work/native/sys.exe"
cp build/bench-wt/sys.exe "$work/wt/sys.exe"
native=$work/native/sys.exe
wt=$work/wt/sys.exe

if [ ! -f "$text" ] || [ "$(stat -c %s "$text")" -ne $((512 << 20)) ]; then
  python3 bench/make_text.py "$text" 512
fi
cat "$text" >/dev/null  # into the page cache

# Each hyperfine run compares its commands under the same conditions;
# the means go to a JSON file per sink.
echo "== native, to /dev/null"
hyperfine -N --warmup 2 --output=null --export-json "$work/null.json" \
  "cat $text" "$native page T $text" "$native file T C $text"
echo "== native, through a pipe"
hyperfine --warmup 2 --export-json "$work/pipe.json" \
  "cat $text | cat >/dev/null" "$native page T $text | cat >/dev/null" \
  "$native file T C $text | cat >/dev/null"
echo "== native, to a regular file"
# Written-back pages of the last run would slow the next one down.
hyperfine --warmup 1 --prepare "rm -f $out; sync" --export-json "$work/file.json" \
  "cat $text > $out" "$native page T $text > $out" "$native file T C $text > $out"
rm -f "$out"
echo "== Windows text, to /dev/null; unix2dos on a copy"
# unix2dos, timed last, gets a fresh copy before each run; the others
# prepare nothing, so that the copying does not disturb them.
hyperfine -N --warmup 1 --min-runs 3 --output=null --export-json "$work/wt.json" \
  --prepare true --prepare true --prepare true --prepare "cp $text $work/copy.txt" \
  "cat $text" "$wt page T $text" "$wt file T C $text" "unix2dos -q $work/copy.txt"
rm -f "$work/copy.txt"

# Peak resident memory in KiB, the largest of three runs.
peak() {
  local most=0 kib
  for _ in 1 2 3; do
    kib=$( { /usr/bin/time -f %M "$@" >/dev/null; } 2>&1 | tail -n 1)
    [ "$kib" -gt "$most" ] && most=$kib
  done
  echo "$most"
}
peak_into_file() {
  local most=0 kib
  for _ in 1 2 3; do
    kib=$( { /usr/bin/time -f %M "$@" >"$out"; } 2>&1 | tail -n 1)
    [ "$kib" -gt "$most" ] && most=$kib
  done
  rm -f "$out"
  echo "$most"
}
rss_cat=$(peak cat "$text")
rss_cat_file=$(peak_into_file cat "$text")
rss_native=$(peak "$native" page T "$text")
rss_native_file=$(peak_into_file "$native" page T "$text")
rss_native_pipe=$( { /usr/bin/time -f %M "$native" page T "$text" | cat >/dev/null; } 2>&1 | tail -n 1)
rss_wt=$(peak "$wt" page T "$text")
rss_wt_file=$(peak_into_file "$wt" file T C "$text")

python3 - "$work" "$rss_cat" "$rss_cat_file" "$rss_native" "$rss_native_file" "$rss_native_pipe" \
  "$rss_wt" "$rss_wt_file" <<'EOF'
import json, sys
work = sys.argv[1]
rss_cat, rss_cat_file, rss_native, rss_native_file, rss_native_pipe, rss_wt, rss_wt_file = map(int, sys.argv[2:])

def means(name):
    with open(f"{work}/{name}.json") as f:
        return [r["mean"] for r in json.load(f)["results"]]

rows = []
def row(what, ours, base, target, at_most=True):
    ratio = ours / base
    ok = ratio <= target if at_most else ratio >= target
    rows.append((what, ours, base, ratio, ("<= " if at_most else ">= ") + f"{target:g}", ok))

null, pipe, reg, wt = means("null"), means("pipe"), means("file"), means("wt")
row("native page, to /dev/null (x cat)", null[1], null[0], 0.5)
row("native file, to /dev/null (x cat)", null[2], null[0], 0.5)
row("native page, through a pipe (x cat)", pipe[1], pipe[0], 0.9)
row("native file, through a pipe (x cat)", pipe[2], pipe[0], 0.9)
row("native page, to a regular file (x cat)", reg[1], reg[0], 1.15)
row("native file, to a regular file (x cat)", reg[2], reg[0], 1.15)
row("Windows text page, to /dev/null (x cat)", wt[1], wt[0], 1.5)
row("Windows text file, to /dev/null (x cat)", wt[2], wt[0], 1.5)
row("unix2dos / Windows text page (times faster)", wt[3], wt[1], 20, at_most=False)
row("unix2dos / Windows text file (times faster)", wt[3], wt[2], 20, at_most=False)

print()
print(f"{'measure':46} {'ours s':>9} {'ref s':>9} {'ratio':>7}  target")
for what, ours, base, ratio, target, ok in rows:
    if what.startswith("unix2dos"):
        ours, base = base, ours
    print(f"{what:46} {ours:9.4f} {base:9.4f} {ratio:7.3f}  {target:8} {'ok' if ok else 'MISSED'}")

print()
print(f"{'peak resident memory':46} {'ours KiB':>9} {'cat KiB':>9} {'ratio':>7}  target")
mem = [("native page, to /dev/null", rss_native, rss_cat),
       ("native page, through a pipe", rss_native_pipe, rss_cat),
       ("native page, to a regular file", rss_native_file, rss_cat_file),
       ("Windows text page, to /dev/null", rss_wt, rss_cat),
       ("Windows text file, to a regular file", rss_wt_file, rss_cat_file)]
missed = not all(r[-1] for r in rows)
for what, ours, base in mem:
    ratio = ours / base
    missed |= ratio > 1.1
    print(f"{what:46} {ours:9d} {base:9d} {ratio:7.3f}  <= 1.1    {'ok' if ratio <= 1.1 else 'MISSED'}")
sys.exit(1 if missed else 0)
EOF
