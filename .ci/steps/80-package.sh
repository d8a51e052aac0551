# Packages: a release build, cpack (.deb and .tar.gz), the .deb's file list,
# then dpkg -i of it, the installed program answering, and its removal.
set -euo pipefail

build=build/ci-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHTMLPIECES_WERROR=ON >/dev/null
cmake --build "$build" >/dev/null
rm -f "$build"/htmlpieces_*.deb "$build"/htmlpieces-*.tar.gz
(cd "$build" && cpack >/dev/null)

deb=$(ls "$build"/htmlpieces_*.deb)
tgz=$(ls "$build"/htmlpieces-*.tar.gz)
echo "-- $deb"
listing=$(dpkg -c "$deb")
echo "$listing"
for want in ./usr/bin/sys.exe ./usr/bin/kestrolo.exe ./usr/share/man/man1/sys.exe.1; do
  if ! awk '{print $6}' <<<"$listing" | grep -qxF "$want"; then
    echo "the package lacks $want" >&2
    exit 1
  fi
done
echo "-- $tgz"
tar tzf "$tgz" | grep -E '/bin/sys\.exe$|/bin/kestrolo\.exe$|/man1/sys\.exe\.1$' || {
  echo "the archive lacks a program or the manual" >&2
  exit 1
}

if dpkg -s htmlpieces >/dev/null 2>&1; then
  echo "htmlpieces is already installed on this machine; not touching it" >&2
  exit 1
fi
trap 'dpkg -r htmlpieces >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb" >/dev/null
version=$(cd / && /usr/bin/sys.exe sys ver)
kestrolo=$(cd / && /usr/bin/kestrolo.exe sys ver)
man_ok=1
if command -v man >/dev/null; then
  MANWIDTH=80 man sys.exe 2>/dev/null | grep -q 'kestrolo.exe' || man_ok=0
fi
dpkg -r htmlpieces >/dev/null
trap - EXIT

if [ "$version" != "Ver 1.00,00,00,00" ] || [ "$kestrolo" != "$version" ]; then
  echo "installed program answered [$version] and [$kestrolo]" >&2
  exit 1
fi
[ "$man_ok" = 1 ] || { echo "man sys.exe did not show the installed manual" >&2; exit 1; }
[ ! -e /usr/bin/sys.exe ] || { echo "dpkg -r left /usr/bin/sys.exe behind" >&2; exit 1; }
echo "-- installed sys.exe sys ver: $version; removed again"
