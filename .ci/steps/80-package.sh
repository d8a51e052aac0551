# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The .deb and the .tar.gz of the release (78-dist.sh makes it, and is run
# first) for each Debian architecture given (default: amd64, arm64, armhf):
# the files both must hold, the static musl program, the examples and the
# documents as in the source tree, lintian with nothing to report; the .deb
# installed into a root of its own, where its documents' links must lead
# somewhere, and removed again; then dpkg -i on this machine, the installed
# program answering under both names (under its emulator for ARM), both
# manuals found, the bash completion found by bash-completion and the zsh
# completion by zsh, each typed into on a terminal, and the package's
# removal.  First, mandoc -T lint on both manual pages.
set -Eeuo pipefail
trap 'echo "80-package.sh: stopped at line $LINENO: ${BASH_COMMAND%%$'"'"'\n'"'"'*}" >&2' ERR
. .ci/lib/apt.sh
. .ci/lib/cross.sh

native=$(dpkg --print-architecture)
arches=("$@")
[ $# -gt 0 ] || arches=("$native" "${CROSS_ARCHES[@]}")

need=()
command -v lintian >/dev/null || need+=(lintian)
command -v mandoc >/dev/null || need+=(mandoc)
command -v man >/dev/null || need+=(man-db)
command -v zsh >/dev/null || need+=(zsh)
[ -f /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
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

bash .ci/steps/78-dist.sh >/dev/null
version=$(sed -n 's/^project(htmlpieces VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
release=build/dist/htmlpieces-$version
lintian_version=$(lintian --version | sed -n 's/^[^0-9]*\([0-9][0-9.a-z+~-]*\).*/\1/p')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "80-package.sh: $*" >&2; exit 1; }

# dpkg on this machine, waiting while another dpkg or apt holds its lock.
dpkg_waiting() {
  local try
  for try in $(seq 120); do
    if dpkg "$@" >"$work/dpkg.log" 2>&1; then
      return 0
    fi
    grep -q 'lock' "$work/dpkg.log" || break
    sleep 5
  done
  cat "$work/dpkg.log" >&2
  fail "dpkg $*"
}

# What both packages hold, below their prefix: "PATH" a file, "PATH -> TARGET"
# a symbolic link; then the examples and the documents, as in the project.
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
  "share/doc/htmlpieces/LICENSE -> copyright"
  "share/doc/htmlpieces/changelog.gz"
)
# The zsh completion: where Debian's zsh looks in the .deb, where zsh looks
# under its own prefix in the .tar.gz.
deb_only=("share/zsh/vendor-completions/_htmlpieces" "share/lintian/overrides/htmlpieces")
tgz_only=("share/zsh/site-functions/_htmlpieces")
examples=(cgi/apache2.conf cgi/lighttpd.conf cgi/nginx.conf cgi/site/apache2.conf cgi/site/lighttpd.conf
  cgi/site/nginx.conf cgi/texts/notes.txt cgi/texts/notice.txt windows/page.bat)
scripts=(cgi/serve.sh cgi/settings.cgi cgi/show.cgi cgi/save.cgi cgi/notice.cgi)
for example in "${examples[@]}" "${scripts[@]}"; do
  wanted+=("share/doc/htmlpieces/examples/$example")
done
mapfile -t documents < <(cd "$PWD" && ls README.md README.ja.md NEWS*.md doc/*.md doc/ja/*.md doc/images/*.png)
for document in "${documents[@]}"; do
  wanted+=("share/doc/htmlpieces/$document")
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
  shift 2
  for want in "${wanted[@]}" "$@"; do
    grep -qxF "$want" <<<"$listing" || fail "$name lacks $want"
  done
}

# The checks of one architecture's .deb and .tar.gz that change nothing on
# this machine.
check_packages() {
  local arch=$1 deb=$release/htmlpieces_${version}_$1.deb tgz=$release/htmlpieces-$version-Linux-$1.tar.gz
  local data=$work/$arch
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
    fail "$(basename "$deb") is for $(dpkg-deb -f "$deb" Architecture), not $arch"
  mkdir -p "$data/tree"
  (cd "$data" && ar x "$OLDPWD/$deb")
  check_listing "$(basename "$deb")" "$(entries "$data"/data.tar.* './usr/')" "${deb_only[@]}"
  check_listing "$(basename "$tgz")" "$(entries "$tgz" '[^/]*/')" "${tgz_only[@]}"
  echo "-- $arch: $(basename "$deb") and $(basename "$tgz") hold the program, both manuals," \
       "both completions, the examples and ${#documents[@]} documents"

  # The program linked statically against musl: the build's has musl's
  # start-up code, and the packaged one (stripped, as Debian ships programs)
  # no program interpreter, nothing of glibc and no symbols.  (grep reads all
  # it is given: grep -q would leave at the first match, and under pipefail
  # the writer's SIGPIPE would fail the pipeline.)
  dpkg-deb -x "$deb" "$data/tree"
  local packaged=$data/tree/usr/bin/sys.exe
  if ! nm "build/dist/$arch/sys.exe" | grep -w __init_libc >/dev/null ||
     readelf -lW "$packaged" | grep INTERP >/dev/null ||
     strings -a "$packaged" | grep -i glibc >/dev/null; then
    fail "$arch: the package does not carry the static musl program"
  fi
  if readelf -S "$packaged" | grep -E '\.symtab|\.debug|\.comment' >/dev/null; then
    fail "$arch: usr/bin/sys.exe in the .deb is not stripped"
  fi
  local example doc_dir=$data/tree/usr/share/doc/htmlpieces
  for example in "${examples[@]}" "${scripts[@]}"; do
    cmp -s "examples/$example" "$doc_dir/examples/$example" || fail "$arch: examples/$example differs in the .deb"
  done
  for example in "${scripts[@]}"; do
    [ -x "$doc_dir/examples/$example" ] || fail "$arch: examples/$example is not executable in the .deb"
  done
  echo "-- $arch: the static musl program, stripped; the examples as they are, the scripts executable"

  # The licence: in the .deb the copyright file, in Debian's machine-readable
  # format, and LICENSE (which the READMEs link to) a link to it: lintian
  # reports any other licence file there.  The .tar.gz has LICENSE at its
  # top as well.
  local copyright=$doc_dir/copyright first
  first=$(sed -n 1p "$copyright")
  if [ "$first" != 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] ||
     ! grep -qx 'License: Expat' "$copyright"; then
    fail "$arch: the copyright file is not machine-readable with License: Expat"
  fi
  tar -tf "$tgz" | grep -x '[^/]*/LICENSE' >/dev/null || fail "$(basename "$tgz") lacks LICENSE"
  if dpkg-deb -c "$deb" | grep -E '^-.*/(LICENSE|COPYING)' >/dev/null; then
    fail "$(basename "$deb") has a licence file beside its copyright file"
  fi

  # The program's texts are its specified output, and lintian reads runs of
  # its machine code as words too (it took the bytes "wtH" for a misspelt
  # "with").
  local report
  report=$(lintian --display-level '>=pedantic' --display-experimental --display-info \
    --suppress-tags spelling-error-in-binary "$deb" 2>&1 | grep -v 'running with root privileges' || true)
  [ -z "$report" ] || { echo "$report" >&2; fail "lintian $lintian_version reports on $(basename "$deb")"; }
  echo "-- $arch: copyright file with License: Expat; lintian $lintian_version, every level but" \
       "spelling-error-in-binary: nothing to report"

  # Installed into a root of its own, with a dpkg database of its own: the
  # documents are there, and their links lead to files of the root.
  local root=$data/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  printf '%s\n' "$native" "${CROSS_ARCHES[@]}" >"$root/var/lib/dpkg/arch"
  dpkg --root="$root" -i "$deb" >"$data/dpkg.log" 2>&1 || { cat "$data/dpkg.log"; fail "$arch: dpkg --root -i"; }
  python3 tests/package/doc_links.py "$root/usr/share/doc/htmlpieces" --root "$root" ||
    fail "$arch: the documents installed by the .deb"
  dpkg --root="$root" -r htmlpieces >"$data/dpkg.log" 2>&1 || { cat "$data/dpkg.log"; fail "$arch: dpkg --root -r"; }
  local left
  left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
  [ -z "$left" ] || fail "$arch: dpkg -r left in its root: $left"
}

# Installed on this machine: the program, the manuals and the completions as
# a user meets them.  One architecture at a time.
check_installed() {
  local arch=$1 deb=$release/htmlpieces_${version}_$1.deb run=()
  [ "$arch" = "$native" ] || run=("$(cross_emulator "$arch")")
  if dpkg -s htmlpieces >/dev/null 2>&1; then
    fail "htmlpieces is already installed on this machine; not touching it"
  fi
  trap 'dpkg_waiting -r htmlpieces || true; rm -rf "$work"' EXIT
  dpkg_waiting -i "$deb"
  local answer kestrolo english japanese completion=0
  answer=$(cd / && "${run[@]}" /usr/bin/sys.exe sys ver)
  kestrolo=$(cd / && "${run[@]}" /usr/bin/kestrolo.exe sys ver)
  english=$(MANWIDTH=80 man sys.exe 2>/dev/null | grep -c 'kestrolo.exe' || true)
  japanese=$(MANWIDTH=80 man -L ja kestrolo.exe 2>/dev/null | grep -c '書式' || true)
  for name in sys.exe kestrolo.exe; do
    bash tests/completion/completion_test.sh "/usr/share/bash-completion/completions/$name" \
      >"$work/completion.log" 2>&1 || { cat "$work/completion.log"; completion=1; }
  done
  # bash-completion and zsh find the files where the package put them.
  XDG_DATA_DIRS= python3 tests/completion/terminal_test.py --bash-completion \
    >"$work/completion.log" 2>&1 || { cat "$work/completion.log"; completion=1; }
  python3 tests/completion/zsh_terminal_test.py --system >"$work/completion.log" 2>&1 ||
    { cat "$work/completion.log"; completion=1; }
  dpkg_waiting -r htmlpieces
  trap 'rm -rf "$work"' EXIT

  if [ "$answer" != "Ver 1.00,00,00,00" ] || [ "$kestrolo" != "$answer" ]; then
    fail "$arch: the installed program answered [$answer] and [$kestrolo]"
  fi
  [ "$english" -gt 0 ] || fail "$arch: man sys.exe did not show the installed manual"
  [ "$japanese" -gt 0 ] || fail "$arch: man -L ja kestrolo.exe did not show the Japanese manual"
  [ "$completion" -eq 0 ] || fail "$arch: an installed completion fails its test"
  [ ! -e /usr/bin/sys.exe ] || fail "$arch: dpkg -r left /usr/bin/sys.exe behind"
  echo "-- $arch: installed, sys ver${run:+ (under ${run[*]})}: $answer, the same through" \
       "kestrolo.exe; both manuals found; bash-completion and zsh complete both names; removed again"
}

# Completion under a prefix of its own, with the two lines the packages
# guide gives for /opt/htmlpieces (here below $work): bash-completion with
# the XDG_DATA_DIRS that its line makes where the variable was unset, zsh
# with the folder its fpath line puts first.
check_prefix() {
  local prefix=$work/opt/htmlpieces lines xdg folder
  cmake --install build/dist/"$native" --prefix "$prefix" >/dev/null
  mapfile -t lines < <(sed -n -e 's|^    \(export XDG_DATA_DIRS=/opt/htmlpieces/.*\)$|\1|p' \
                             -e 's|^    fpath=(\(/opt/htmlpieces/[^ ]*\) \$fpath)$|\1|p' doc/packages.md)
  [ ${#lines[@]} = 2 ] || fail "doc/packages.md gives no XDG_DATA_DIRS and fpath lines for /opt/htmlpieces"
  xdg=$(env -u XDG_DATA_DIRS bash -c "${lines[0]//\/opt\/htmlpieces/$prefix}"'; echo "$XDG_DATA_DIRS"')
  folder=${lines[1]/\/opt\/htmlpieces/$prefix}
  XDG_DATA_DIRS=$xdg python3 tests/completion/terminal_test.py --bash-completion >"$work/prefix.log" 2>&1 ||
    { cat "$work/prefix.log"; fail "bash-completion under --prefix, XDG_DATA_DIRS=$xdg"; }
  python3 tests/completion/zsh_terminal_test.py "$folder" >"$work/prefix.log" 2>&1 ||
    { cat "$work/prefix.log"; fail "zsh under --prefix, fpath=($folder \$fpath)"; }
  echo "-- under --prefix, the packages guide's lines: bash-completion completes through" \
       "XDG_DATA_DIRS=${xdg//$work/…}, zsh through fpath"
}

start=$(date +%s)
for arch in "${arches[@]}"; do
  check_packages "$arch"
done
for arch in "${arches[@]}"; do
  check_installed "$arch"
done
check_prefix
echo "-- the .deb and .tar.gz of ${arches[*]}: checks took $(( $(date +%s) - start )) s"
