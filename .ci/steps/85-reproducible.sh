#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The release is reproducible: two fresh clones of this commit, each built
# with the README's one command (cmake --workflow --preset dist), one after
# the other, must give the same release folder, byte for byte (the same
# SHA256SUMS; the workflow's own test holds every package to its line).  The
# second build differs from the first as reprotest varies its builds: the
# host name (in a UTS namespace of its own), the build path, the time zone,
# the locale, the umask, HOME, PATH, the environment and the time of day.
# (Every time stamp in the packages is the commit's, cmake/cpack_time.cmake;
# the RPM's build host is fixed, cmake/packaging_rpm.cmake.)  Builds what is
# committed, not the work tree.  Needs root, for unshare --uts.
set -Eeuo pipefail
trap 'echo "85-reproducible.sh: stopped at line $LINENO: ${BASH_COMMAND%%$'"'"'\n'"'"'*}" >&2' ERR
. .ci/lib/apt.sh

# The release step installs what the builds need (and makes this work
# tree's release, which is not compared here).
bash .ci/steps/78-dist.sh >/dev/null
need=()
command -v git >/dev/null || need+=(git)
[ -f /usr/share/i18n/locales/fr_CH ] || need+=(locales)
[ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"

version=$(sed -n 's/^project(htmlpieces VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
commit=$(git rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "85-reproducible.sh: $*" >&2; exit 1; }

# reprotest's second locale, made into a folder of this step's own (LOCPATH)
# so that the machine's locales stay as they are.
mkdir "$work/locales"
localedef -i fr_CH -f UTF-8 "$work/locales/fr_CH.UTF-8" 2>/dev/null ||
  [ -f "$work/locales/fr_CH.UTF-8/LC_CTYPE" ] || fail "localedef could not make fr_CH.UTF-8"

# One row a build: its folder below $work, host name, umask, then the
# environment it builds in.  The first is an ordinary build; the second
# varies what reprotest varies (its values, where it has its own).
builds=(
  "one/htmlpieces|htmlpieces-build-one|0022|TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8 HOME=$work/home-one"
  "the-second-build/src/htmlpieces-2|second-host.example|0002|TZ=GMT-14 LOCPATH=$work/locales LC_ALL=fr_CH.UTF-8 LANG=fr_CH.UTF-8 LANGUAGE=fr_CH:fr HOME=$work/nonexistent/second-home PATH=$PATH:/i_capture_the_path CAPTURE_ENVIRONMENT=i_capture_the_environment"
)

# Clones the commit and builds its release, as row $1 of builds says; the
# clone is made under the build's umask too, as its user would make it.
build_release() {
  local folder host mask environment began
  began=$(date +%s)
  IFS='|' read -r folder host mask environment <<<"$1"
  local dir=$work/$folder
  read -ra environment <<<"$environment"
  mkdir -p "$(dirname "$dir")"
  (
    umask "$mask"
    git clone -q --no-hardlinks --no-checkout "$PWD" "$dir"
    git -C "$dir" checkout -q "$commit"
    cd "$dir"
    env "${environment[@]}" unshare --uts sh -c 'hostname "$1" && exec cmake --workflow --preset dist' \
      sh "$host"
  ) >"$dir.log" 2>&1 || { tail -n 40 "$dir.log"; fail "the build in $folder failed (above, the end of its log)"; }
  [ -f "$dir/build/dist/htmlpieces-$version/SHA256SUMS" ] || fail "the build in $folder made no release"
  echo "-- built in $(( $(date +%s) - began )) s: $folder on host $host, umask $mask, ${environment[*]//$work/…}"
}

start=$(date +%s)
build_release "${builds[0]}"
sleep 2 # so that no two steps of the builds fall into the same second
build_release "${builds[1]}"

one=$work/${builds[0]%%|*}/build/dist/htmlpieces-$version
two=$work/$(cut -d '|' -f 1 <<<"${builds[1]}")/build/dist/htmlpieces-$version
if diff "$one/SHA256SUMS" "$two/SHA256SUMS" >/dev/null && diff <(ls -A "$one") <(ls -A "$two") >/dev/null; then
  echo "-- $commit: both builds made the same release, $(grep -c . "$one/SHA256SUMS") packages:"
  sed 's/^\(.\{16\}\)[0-9a-f]*/    \1…/' "$one/SHA256SUMS"
  exit 0
fi

# What differs, and a first clue to why: the entries of a package whose
# name, mode, owner, time or bytes differ.
entries_of() {
  case $1 in
    "ar tv") ar tv "$2" ;;
    *) $1 "$2" | tar -tv --full-time | sed "s/^/${1##* } /" ;;
  esac
}
zip_entries() {
  python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(i.filename, oct(i.external_attr >> 16), i.date_time, f"{i.CRC:08x}")' "$1"
}

# What differs, and a first clue to why.
echo "the two releases differ (< the first build, > the second):"
diff <(ls -A "$one") <(ls -A "$two") || true
diff "$one/SHA256SUMS" "$two/SHA256SUMS" || true
for path in "$one"/*; do
  name=${path##*/}
  [ -f "$two/$name" ] && ! cmp -s "$path" "$two/$name" || continue
  echo "$name: $(cmp "$path" "$two/$name" || true)"
  case $name in
    *.rpm)
      rpm -qp --qf '    BUILDHOST %{BUILDHOST}, BUILDTIME %{BUILDTIME}, SIZE %{SIZE}\n' "$path" "$two/$name" ;;
    *.tar.gz)
      diff <(tar -tvzf "$path") <(tar -tvzf "$two/$name") | sed 's/^/    /' || true ;;
    *.deb)
      for listing in "ar tv" "dpkg-deb --ctrl-tarfile" "dpkg-deb --fsys-tarfile"; do
        diff <(entries_of "$listing" "$path") <(entries_of "$listing" "$two/$name") | sed 's/^/    /' || true
      done ;;
    *.zip)
      diff <(zip_entries "$path") <(zip_entries "$two/$name") | sed 's/^/    /' || true ;;
  esac
done
fail "the release is not reproducible"
