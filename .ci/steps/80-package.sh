# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Packages: a release build, cpack (.deb and .tar.gz), the files both must
# hold, lintian on the .deb with nothing to report, mandoc -T lint on both
# manual pages, then dpkg -i, the installed program answering under both
# names, both manuals found, and the package's removal.
# With an architecture as its argument (arm64, armhf: .ci/lib/cross.sh), the
# same for the cross build of the release-ARCH preset; the installed program
# then answers under its emulator.
set -euo pipefail
. .ci/lib/apt.sh
. .ci/lib/cross.sh

arch=${1:-$(dpkg --print-architecture)}
build=build/ci-package
configure=(-S .)
run=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  build=build/ci-package-$arch
  configure=(--preset "release-$arch")
  run=("$(cross_emulator "$arch")")
fi

need=()
command -v lintian >/dev/null || need+=(lintian)
command -v mandoc >/dev/null || need+=(mandoc)
command -v man >/dev/null || need+=(man-db)
[ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"

echo "-- mandoc -T lint doc/sys.exe.1 doc/ja/sys.exe.1"
# mandoc looks each cross reference up in a mandoc.db of its own, which
# Debian does not build (man-db keeps its own index), and says so for every
# one of them: those lines say nothing about the pages.  Its style asks for
# a bare .Os, right for a page of the system itself; this page names the
# package and its version there, for the footer.  Any other message fails.
lint() {
  mandoc -T lint "$1" 2>&1 |
    grep -v -e 'outdated mandoc.db lacks' -e 'STYLE: operating system explicitly specified' || true
}
english=$(lint doc/sys.exe.1)
[ -z "$english" ] || { echo "$english"; exit 1; }
# Every style message but one holds for the Japanese page too.  That one asks
# for input lines of at most 80 bytes, 26 Japanese characters; troff makes
# each line end a blank, which Japanese text has none of, so the page keeps
# a paragraph's sentences on long lines (see its header).
others=$(lint doc/ja/sys.exe.1 | grep -v 'STYLE: input text line longer than 80 bytes' || true)
[ -z "$others" ] || { echo "$others"; exit 1; }

cmake "${configure[@]}" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DHTMLPIECES_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/htmlpieces_*.deb "$build"/htmlpieces-*.tar.gz
(cd "$build" && cpack >/dev/null)

deb=$(ls "$build"/htmlpieces_*.deb)
tgz=$(ls "$build"/htmlpieces-*.tar.gz)
if [ "$(dpkg-deb -f "$deb" Architecture)" != "$arch" ]; then
  echo "$(basename "$deb") is for $(dpkg-deb -f "$deb" Architecture), not $arch" >&2
  exit 1
fi

# The packages carry the program linked statically against musl: the build's
# program has musl's start-up code, and the packaged one (stripped) has no
# program interpreter and nothing of glibc.
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
packaged=$unpacked/usr/bin/sys.exe
# (grep reads all it is given: grep -q would leave at the first match, and
# under pipefail the writer's SIGPIPE would fail the pipeline.)
if ! nm "$build/sys.exe" | grep -w __init_libc >/dev/null ||
   readelf -lW "$packaged" | grep INTERP >/dev/null ||
   strings -a "$packaged" | grep -i glibc >/dev/null; then
  echo "the package does not carry the static musl program" >&2
  exit 1
fi
rm -rf "$unpacked"
echo "-- the packaged sys.exe is the static musl program"

# What both packages hold, below their prefix: "PATH" a file, "PATH -> TARGET"
# a symbolic link.
wanted=(
  "bin/sys.exe"
  "bin/kestrolo.exe -> sys.exe"
  "share/man/man1/sys.exe.1.gz"
  "share/man/man1/kestrolo.exe.1.gz -> sys.exe.1.gz"
  "share/man/ja/man1/sys.exe.1.gz"
  "share/man/ja/man1/kestrolo.exe.1.gz -> sys.exe.1.gz"
  "share/bash-completion/completions/sys.exe"
  "share/bash-completion/completions/kestrolo.exe -> sys.exe"
  "share/doc/htmlpieces/copyright"
  "share/doc/htmlpieces/changelog.gz"
  "share/lintian/overrides/htmlpieces"
)
# The examples, as they are in the project; the scripts among them executable.
examples=(cgi/apache2.conf cgi/lighttpd.conf cgi/nginx.conf cgi/site/apache2.conf cgi/site/lighttpd.conf
  cgi/site/nginx.conf cgi/texts/notes.txt cgi/texts/notice.txt windows/page.bat)
scripts=(cgi/serve.sh cgi/settings.cgi cgi/show.cgi cgi/save.cgi cgi/notice.cgi)
for example in "${examples[@]}" "${scripts[@]}"; do
  wanted+=("share/doc/htmlpieces/examples/$example")
done
# Lists an archive as "PATH" and "PATH -> TARGET" lines, PREFIX cut off.
entries() {
  tar -tvf "$1" | awk -v prefix="$2" '{
      path = $6; sub("^" prefix, "", path)
      print (NF >= 8 && $7 == "->") ? path " -> " $8 : path
    }'
}
check_listing() {
  local name=$1 listing=$2 want
  for want in "${wanted[@]}"; do
    grep -qxF "$want" <<<"$listing" || { echo "$name lacks $want" >&2; exit 1; }
  done
  echo "$name holds: $(printf '%s; ' "${wanted[@]}")"
}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
(cd "$data" && ar x "$OLDPWD/$deb")
check_listing "$(basename "$deb")" "$(entries "$data"/data.tar.* './usr/')"
check_listing "$(basename "$tgz")" "$(entries "$tgz" '[^/]*/')"

# Stripped, as Debian ships programs.
mkdir "$data/tree"
dpkg-deb -x "$deb" "$data/tree"
if readelf -S "$data/tree/usr/bin/sys.exe" | grep -E '\.symtab|\.debug|\.comment' >/dev/null; then
  echo "usr/bin/sys.exe in the .deb is not stripped" >&2
  exit 1
fi
for example in "${examples[@]}" "${scripts[@]}"; do
  cmp -s "examples/$example" "$data/tree/usr/share/doc/htmlpieces/examples/$example" ||
    { echo "examples/$example is not the same in the .deb" >&2; exit 1; }
done
for example in "${scripts[@]}"; do
  [ -x "$data/tree/usr/share/doc/htmlpieces/examples/$example" ] ||
    { echo "examples/$example is not executable in the .deb" >&2; exit 1; }
done
echo "-- the .deb holds the examples as they are, in /usr/share/doc/htmlpieces/examples"

# The licence: in the .deb only the copyright file, in Debian's
# machine-readable format (lintian reports any other licence file there);
# the .tar.gz has LICENSE at its top as well.
copyright=$data/tree/usr/share/doc/htmlpieces/copyright
if ! head -n 1 "$copyright" |
     grep '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' >/dev/null ||
   ! grep -qx 'License: Expat' "$copyright"; then
  echo "the copyright file is not machine-readable with License: Expat" >&2
  exit 1
fi
tar -tf "$tgz" | grep -x '[^/]*/LICENSE' >/dev/null || { echo "$(basename "$tgz") lacks LICENSE" >&2; exit 1; }
if dpkg-deb -c "$deb" | grep -iE '/(LICENSE|COPYING)' >/dev/null; then
  echo "$(basename "$deb") has a licence file beside its copyright file" >&2
  exit 1
fi
echo "-- licence: copyright file with License: Expat; LICENSE at the top of the .tar.gz"

echo "-- lintian $(lintian --version | grep -o '[0-9][0-9.a-z+~-]*' | head -1), every level shown" \
  "but spelling-error-in-binary"
# The program's texts are its specified output, and lintian reads runs of its
# machine code as words too (it took the bytes "wtH" for a misspelt "with").
report=$(lintian --display-level '>=pedantic' --display-experimental --display-info \
  --suppress-tags spelling-error-in-binary "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if [ -n "$report" ]; then
  echo "lintian reports on $(basename "$deb"):" >&2
  echo "$report" >&2
  exit 1
fi
echo "lintian: nothing to report on $(basename "$deb")"

if dpkg -s htmlpieces >/dev/null 2>&1; then
  echo "htmlpieces is already installed on this machine; not touching it" >&2
  exit 1
fi
trap 'dpkg -r htmlpieces >/dev/null 2>&1 || true; rm -rf "$data"' EXIT
dpkg -i "$deb" >/dev/null
version=$(cd / && "${run[@]}" /usr/bin/sys.exe sys ver)
kestrolo=$(cd / && "${run[@]}" /usr/bin/kestrolo.exe sys ver)
english=$(MANWIDTH=80 man sys.exe 2>/dev/null | grep -c 'kestrolo.exe' || true)
japanese=$(MANWIDTH=80 man -L ja kestrolo.exe 2>/dev/null | grep -c '書式' || true)
completion_rc=0
for name in sys.exe kestrolo.exe; do
  bash tests/completion/completion_test.sh "/usr/share/bash-completion/completions/$name" >/dev/null ||
    completion_rc=1
done
dpkg -r htmlpieces >/dev/null
trap 'rm -rf "$data"' EXIT

if [ "$version" != "Ver 1.00,00,00,00" ] || [ "$kestrolo" != "$version" ]; then
  echo "installed program answered [$version] and [$kestrolo]" >&2
  exit 1
fi
[ "$english" -gt 0 ] || { echo "man sys.exe did not show the installed manual" >&2; exit 1; }
[ "$japanese" -gt 0 ] || { echo "man -L ja kestrolo.exe did not show the Japanese manual" >&2; exit 1; }
[ "$completion_rc" -eq 0 ] || { echo "the installed bash completion fails its test" >&2; exit 1; }
[ ! -e /usr/bin/sys.exe ] || { echo "dpkg -r left /usr/bin/sys.exe behind" >&2; exit 1; }
echo "-- installed sys.exe sys ver${run:+ (under ${run[*]})}: $version, the same through" \
     "kestrolo.exe; both manuals found; both completions pass their test; removed again"
