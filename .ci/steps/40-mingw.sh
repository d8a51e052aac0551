# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The Windows build: cross-compiled with MinGW-w64, every test run under Wine,
# with the Windows-text expectations.
set -euo pipefail

# The tables run in the ANSI code pages 932 and 1252, which Wine takes from
# the locale of each program: these two locales must exist.
locales=()
have=$(locale -a 2>/dev/null || true)
for name in ja_JP.UTF-8 en_US.UTF-8; do
  grep -qix "${name%.UTF-8}.utf8" <<<"$have" || locales+=("$name")
done

need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || need+=(wine wine64)
[ ${#locales[@]} -eq 0 ] || command -v locale-gen >/dev/null || need+=(locales)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  # Wine's recommended packages are for desktop programs; a console program
  # needs none of them.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${need[@]}"
fi
if [ ${#locales[@]} -gt 0 ]; then
  for name in "${locales[@]}"; do
    sed -i -E "s/^# *(${name//./\\.} UTF-8)\$/\\1/" /etc/locale.gen
    grep -qx "$name UTF-8" /etc/locale.gen || echo "$name UTF-8" >>/etc/locale.gen
  done
  locale-gen
fi

export WINEDEBUG=-all
cmake --workflow --preset mingw

# Nothing but the system's DLLs.
dlls=$(x86_64-w64-mingw32-objdump -p build/mingw/sys.exe | sed -n 's/^\s*DLL Name: //p' | sort -u)
echo "sys.exe imports: $(echo $dlls)"
for dll in $dlls; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll) ;;
    *) echo "sys.exe needs $dll, which Windows does not ship"; exit 1 ;;
  esac
done

# The .zip carries both names, the READMEs and the licence.
(cd build/mingw && cpack -G ZIP >/dev/null)
listing=$(cmake -E tar tf build/mingw/htmlpieces-*-windows-x64.zip)
for name in bin/sys.exe bin/kestrolo.exe README.md README.ja.md LICENSE; do
  grep -q "/$name\$" <<<"$listing" || { echo "the .zip lacks $name"; exit 1; }
done
echo "zip: $(echo $listing)"
