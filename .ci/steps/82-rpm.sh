#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The RPM packages of the release (78-dist.sh makes it, and is run first),
# htmlpieces-VERSION-1.ARCH.rpm beside the .deb of each architecture in
# build/dist/htmlpieces-VERSION/.  Each RPM must be rpmlint-clean with
# the filters of cmake/htmlpieces.rpmlintrc, carry the .deb's summary and
# description, and hold the .deb's files with their modes and bytes (the
# program's above all), laid out the RPM way.  It is installed into a
# temporary RPM root, never the machine's own database: every end-to-end
# group runs against the root's /usr/bin/sys.exe (under qemu-user for ARM),
# rpm -qi, -ql and -V agree with the package, the documents' links lead to
# files of the root, bash-completion and zsh complete from the root's
# folders, and rpm -e leaves the root as it was.  Last, a build configured where there is no rpmbuild still makes
# the .deb and the .tar.gz, and cpack says in one line that there is no RPM.
# The two-clone comparison of the RPMs is in 85-reproducible.sh.  With
# Debian architectures as arguments (amd64, arm64, armhf), only theirs.
set -Eeuo pipefail
trap 'echo "82-rpm.sh: stopped at line $LINENO: ${BASH_COMMAND%%$'"'"'\n'"'"'*}" >&2' ERR
. .ci/lib/apt.sh
. .ci/lib/cross.sh
start=$(date +%s)

rpm_tools_install
cross_install
need=()
command -v man >/dev/null || need+=(man-db)
command -v zsh >/dev/null || need+=(zsh)
[ -f /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
[ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"
bash .ci/steps/78-dist.sh >/dev/null
echo "-- $(rpm --version), rpmlint $(rpmlint --version)"

version=$(sed -n 's/^project(htmlpieces VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
release=build/dist/htmlpieces-$version
native=$(dpkg --print-architecture)
arches=("$@")
[ $# -gt 0 ] || arches=("$native" "${CROSS_ARCHES[@]}")
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
host_packages=$(rpm -qa | sort)

# The RPM name of a Debian architecture.
rpm_arch() {
  case $1 in
    amd64) echo x86_64 ;;
    arm64) echo aarch64 ;;
    armhf) echo armv7hl ;;
    *) echo "no RPM architecture for $1" >&2; return 1 ;;
  esac
}

# "MODE PATH" lines, "MODE PATH -> TARGET" for a link, of a .deb ...
deb_entries() {
  dpkg-deb -c "$1" | awk '{
      path = $6; sub("^\\.", "", path); sub("/$", "", path)
      if (path == "") next
      print (NF >= 8 && $7 == "->") ? $1 " " path " -> " $8 : $1 " " path
    }' | sort
}
# ... and of an RPM.
rpm_entries() {
  rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES} %{FILELINKTOS}\n]' "$1" |
    awk '{ print (NF == 3) ? $1 " " $2 " -> " $3 : $1 " " $2 }' | sort
}

# What the RPM must hold, from the .deb's entries: the same, but for the
# two files that only Debian reads (cmake/cpack_rpm_layout.cmake): the
# copyright file becomes LICENSE in the licence folder, which the READMEs'
# LICENSE then links to, and lintian's override goes; and the zsh completion
# is in site-functions, where the RPM family's zsh looks.
rpm_layout() {
  sed -e 's|^\([^ ]*\) /usr/share/doc/htmlpieces/copyright$|\1 /usr/share/licenses/htmlpieces/LICENSE|' \
      -e 's|^\([^ ]*\) /usr/share/doc/htmlpieces$|&\n\1 /usr/share/licenses/htmlpieces|' \
      -e 's|^\([^ ]*\) /usr/share/doc/htmlpieces/LICENSE -> copyright$|\1 /usr/share/doc/htmlpieces/LICENSE -> ../../licenses/htmlpieces/LICENSE|' \
      -e 's|/usr/share/zsh/vendor-completions|/usr/share/zsh/site-functions|' \
      -e '\# /usr/share/lintian\(/\| \|$\)#d' | sort
}

fail() { echo "82-rpm.sh: FAILED: $*"; exit 1; }

# The whole check for Debian architecture $1, run as a job of its own (a
# failure ends that job, and says where, once); its last line is its result.
check_arch() {
  local arch=$1 run=() rarch want
  rarch=$(rpm_arch "$arch")
  [ "$arch" = "$native" ] || run=("$(cross_emulator "$arch")")
  local deb=$release/htmlpieces_${version}_$arch.deb rpm=$release/htmlpieces-$version-1.$rarch.rpm

  local report
  report=$(rpmlint -r cmake/htmlpieces.rpmlintrc "$rpm" 2>&1) || { echo "$report"; fail "$arch: rpmlint"; }
  if ! grep -E '; 0 errors, 0 warnings, ' <<<"$report" >/dev/null || grep -E ': [EW]: ' <<<"$report"; then
    echo "$report"
    fail "$arch: rpmlint reports on $(basename "$rpm")"
  fi
  echo "-- $arch: rpmlint with cmake/htmlpieces.rpmlintrc: 0 errors, 0 warnings"

  # The tags, and the summary and description the .deb has.
  local tags description
  tags=$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}|%{SUMMARY}' "$rpm")
  want="htmlpieces $version 1 $rarch MIT|$(dpkg-deb -f "$deb" Description | sed -n 1p)"
  [ "$tags" = "$want" ] || fail "$arch: tags [$tags], want [$want]"
  description=$(rpm -qp --qf '%{DESCRIPTION}' "$rpm")
  want=$(dpkg-deb -f "$deb" Description | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//')
  [ "$description" = "$want" ] || fail "$arch: description [$description], want [$want]"
  rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm" |
    grep -x 'l /usr/share/licenses/htmlpieces/LICENSE' >/dev/null || fail "$arch: LICENSE is not %license"
  echo "-- $arch: $tags; the .deb's description; LICENSE marked %license"

  # The .deb's files, modes and link targets, laid out the RPM way.  The
  # folders the RPM owns have the .deb's modes; those it uses but does not
  # own are the system's.
  local deb_list rpm_list
  deb_list=$(deb_entries "$deb" | rpm_layout)
  rpm_list=$(rpm_entries "$rpm")
  if ! diff <(grep -v '^d' <<<"$deb_list") <(grep -v '^d' <<<"$rpm_list"); then
    fail "$arch: the RPM's files (>) are not the .deb's (<)"
  fi
  local extra
  extra=$(comm -13 <(grep '^d' <<<"$deb_list") <(grep '^d' <<<"$rpm_list"))
  [ -z "$extra" ] || fail "$arch: folders of the RPM not in the .deb, or with other modes: $extra"
  # The same bytes: each file's SHA-256 in the RPM's header against the
  # file in the .deb; LICENSE, the copyright file's stand-in, against the
  # project's.
  local tree=$logs/deb-$arch sum path digest file
  mkdir "$tree"
  dpkg-deb -x "$deb" "$tree"
  while IFS='|' read -r digest path; do
    [ -n "$digest" ] || continue # a folder or a link
    file=$tree$path
    case $path in
      /usr/share/licenses/htmlpieces/LICENSE) file=LICENSE ;;
      /usr/share/zsh/site-functions/*) file=$tree/usr/share/zsh/vendor-completions/${path##*/} ;;
    esac
    sum=$(sha256sum <"$file" | cut -d ' ' -f 1)
    [ "$sum" = "$digest" ] || fail "$arch: $path in the RPM is not ${file#"$tree"} of the .deb"
  done < <(rpm -qp --qf '[%{FILEDIGESTS}|%{FILENAMES}\n]' "$rpm")
  rpm -K "$rpm" >/dev/null || fail "$arch: rpm -K $rpm"
  echo "-- $arch: the RPM holds the .deb's $(grep -vc '^d' <<<"$rpm_list") files and links with their" \
       "modes and bytes; /usr/bin/sys.exe $(sha256sum <"$tree/usr/bin/sys.exe" | cut -c1-16)… in both"

  # A root with the folders a system has (the RPM family's filesystem
  # package), and its own database.
  local root=$logs/root-$arch
  rpm_root() { rpm --root "$root" --dbpath /var/lib/rpm "$@"; }
  mkdir "$root"
  rpm -qp --qf '[%{FILENAMES}\n]' "$rpm" | sed 's|/[^/]*$||' | sort -u |
    comm -23 - <(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | sed -n 's/^d[^ ]* //p' | sort) |
    while read -r dir; do mkdir -p "$root$dir"; done
  rpm_root --initdb
  local before after
  before=$(cd "$root" && find . -path ./var/lib/rpm -prune -o -printf '%M %p\n' | sort)
  local ignore=()
  [ "$arch" = "$native" ] || ignore=(--ignorearch)
  # (--force-debian, here and for rpm -e: Debian's rpm would first warn
  # that dpkg installs the packages here.)
  rpm_root -i --force-debian "${ignore[@]}" "$rpm"

  [ "$(rpm_root -q htmlpieces)" = "htmlpieces-$version-1.$rarch" ] || fail "$arch: rpm -q"
  diff <(rpm_root -qi htmlpieces | grep -v '^Install Date') <(rpm -qip "$rpm" | grep -v '^Install Date') ||
    fail "$arch: rpm -qi of the installed package is not the package's"
  diff <(rpm_root -ql htmlpieces) <(rpm -qpl "$rpm") || fail "$arch: rpm -ql"
  while read -r path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || fail "$arch: rpm -ql lists $path, not in the root"
  done < <(rpm_root -ql htmlpieces)
  report=$(rpm_root -V htmlpieces 2>&1) || { echo "$report"; fail "$arch: rpm -V"; }
  [ -z "$report" ] || { echo "$report"; fail "$arch: rpm -V"; }
  echo "-- $arch: installed in a temporary root; rpm -qi as the package's, rpm -ql" \
       "$(rpm_root -ql htmlpieces | wc -l) paths, all there; rpm -V silent"

  # Both manuals, through either name, found where the package put them.
  local english japanese
  english=$(MANPATH=$root/usr/share/man MANWIDTH=80 man sys.exe 2>/dev/null | grep -c 'kestrolo.exe' || true)
  japanese=$(MANPATH=$root/usr/share/man MANWIDTH=80 man -L ja kestrolo.exe 2>/dev/null | grep -c '書式' || true)
  if [ "$english" -eq 0 ] || [ "$japanese" -eq 0 ]; then
    fail "$arch: man sys.exe found $english lines, man -L ja kestrolo.exe $japanese"
  fi

  local answer kestrolo
  answer=$(cd / && "${run[@]}" "$root/usr/bin/sys.exe" sys ver)
  kestrolo=$(cd / && "${run[@]}" "$root/usr/bin/kestrolo.exe" sys ver)
  if [ "$answer" != "Ver 1.00,00,00,00" ] || [ "$kestrolo" != "$answer" ]; then
    fail "$arch: the installed program answered [$answer] and [$kestrolo]"
  fi
  # The documents, their links leading to files of the root; the
  # completions found in the root's folders: bash-completion's through
  # XDG_DATA_DIRS, zsh's through fpath.
  python3 tests/package/doc_links.py "$root/usr/share/doc/htmlpieces" --root "$root" ||
    fail "$arch: the documents installed by the RPM"
  XDG_DATA_DIRS=$root/usr/share python3 tests/completion/terminal_test.py --bash-completion ||
    fail "$arch: bash-completion from the root"
  python3 tests/completion/zsh_terminal_test.py "$root/usr/share/zsh/site-functions" ||
    fail "$arch: zsh from the root"

  local e2e
  e2e=$(HTMLPIECES_EMULATOR="${run[*]}" python3 tests/e2e/run_e2e.py --program "$root/usr/bin/sys.exe" \
          --convention native 2>&1) || { echo "$e2e"; fail "$arch: end-to-end against the installed program"; }
  grep '^skip ' <<<"$e2e" | sed 's/^/    /' || true

  rpm_root -e --force-debian htmlpieces
  after=$(cd "$root" && find . -path ./var/lib/rpm -prune -o -printf '%M %p\n' | sort)
  diff <(echo "$before") <(echo "$after") || fail "$arch: rpm -e left the root changed (> what is left)"
  [ -z "$(rpm_root -qa)" ] || fail "$arch: rpm -qa in the root after rpm -e: $(rpm_root -qa)"
  echo "$arch: $(basename "$rpm"): end-to-end against the root's /usr/bin/sys.exe" \
       "${run[*]:+under ${run[*]} }$(tail -n 1 <<<"$e2e"); sys ver through both names;" \
       "both manuals, the documents and both completions found; removed, the root as before"
}

# Where there is no rpmbuild (hidden in a mount namespace of this step's
# own), cpack still makes the .deb and the .tar.gz and says in one line
# that there is no RPM.
check_no_rpmbuild() {
  local build=build/ci-norpm out
  rm -rf "$build"
  out=$(unshare --mount bash -c '
      mount --bind /dev/null "$2" && [ ! -x "$2" ] || { echo "cannot hide $2"; exit 1; }
      cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >"$3" 2>&1 &&
        cmake --build "$1" -j 4 >>"$3" 2>&1 || { tail -n 30 "$3"; exit 1; }
      cd "$1" && cpack 2>&1' bash "$build" "$(command -v rpmbuild)" "$logs/norpm-build.log") ||
    { echo "$out"; fail "cpack without rpmbuild"; }
  local said
  said=$(grep -E 'RPM|rpmbuild' <<<"${out//$PWD/.}" || true)
  [ "$(grep -c . <<<"$said")" = 1 ] || { echo "$out"; fail "cpack without rpmbuild said [$said]"; }
  local got
  got=$(cd "$build" && ls -d htmlpieces[-_]*.* | sort)
  [ "$got" = "$(printf '%s\n' "htmlpieces-$version-Linux-$native.tar.gz" "htmlpieces_${version}_$native.deb")" ] ||
    fail "without rpmbuild cpack made [$got]"
  echo "without rpmbuild: cpack made ${got//$'\n'/ } and said: $said"
}

pids=()
for arch in "${arches[@]}"; do
  check_arch "$arch" >"$logs/$arch.log" 2>&1 &
  pids+=($!)
done
check_no_rpmbuild >"$logs/norpm.log" 2>&1 &
pids+=($!)
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
for arch in "${arches[@]}" norpm; do
  cat "$logs/$arch.log"
done

[ "$(rpm -qa | sort)" = "$host_packages" ] ||
  { echo "the machine's own RPM database changed" >&2; failed=1; }
echo "-- RPM packages, checks and tests took $(( $(date +%s) - start )) s"
[ "$failed" = 0 ] || { echo "82-rpm.sh: a check failed (its log is above)" >&2; exit 1; }
