# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Sourced by the CI steps: apt_install PACKAGE... installs Debian packages
# with apt-get, after an update, and starts no service while it does (the
# packages of lighttpd, apache2, nginx and fcgiwrap would start the system's
# own servers; the tests start their own).
apt_install() {
  apt-get update -q
  local policy=/usr/sbin/policy-rc.d made=0 rc=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod +x "$policy" && made=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "$@" || rc=$?
  [ "$made" = 1 ] && rm -f "$policy"
  return "$rc"
}

# cgi_servers_missing: the Debian packages of the web servers that
# examples/cgi/serve.sh starts (and of fcgiwrap) that are not installed.
cgi_servers_missing() {
  local name
  for name in lighttpd apache2 nginx fcgiwrap; do
    PATH=$PATH:/usr/sbin command -v "$name" >/dev/null || echo "$name"
  done
}

# no_system_servers: fails when the system's own lighttpd, Apache httpd,
# nginx or fcgiwrap is running (an install that started one, or a test that
# did): each leaves its pid file or socket in /run.
no_system_servers() {
  local file found=0
  for file in /run/lighttpd.pid /run/apache2/apache2.pid /run/nginx.pid /run/fcgiwrap.socket; do
    [ ! -e "$file" ] || { echo "the system's own server runs: $file" >&2; found=1; }
  done
  return "$found"
}

# need_browser: fails, unless HTMLPIECES_SKIP_BROWSER=1 (then exits the step
# with 0, loudly), when there is no chromium; fails when Node.js is older
# than 18, the version of Debian 12 (the browser tests' playwright-core is
# the last that runs on it).
need_browser() {
  if ! command -v chromium >/dev/null && [ -z "${HTMLPIECES_CHROMIUM:-}" ]; then
    skip_browser "no chromium"
    echo "no chromium on PATH and HTMLPIECES_CHROMIUM unset" >&2
    exit 1
  fi
  local node_major
  node_major=$(node -p 'process.versions.node.split(".")[0]')
  if [ "$node_major" -lt 18 ]; then
    echo "the browser tests need Node.js 18 or later, found $(node --version)" >&2
    exit 1
  fi
  echo "-- $(chromium --version 2>/dev/null || echo "${HTMLPIECES_CHROMIUM}"), node $(node --version)"
}

skip_browser() {
  [ "${HTMLPIECES_SKIP_BROWSER:-0}" = 1 ] || return 0
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
  echo "!! BROWSER TESTS SKIPPED: $1 (HTMLPIECES_SKIP_BROWSER=1)"
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
  exit 0
}

# rpm_tools_install: installs rpm (with rpmbuild, which cpack's RPM
# generator runs) and rpmlint where they are missing.
rpm_tools_install() {
  local need=()
  command -v rpmbuild >/dev/null || need+=(rpm)
  command -v rpmlint >/dev/null || need+=(rpmlint)
  [ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"
}
