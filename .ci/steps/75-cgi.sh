# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# The example CGI scripts under each web server that examples/cgi/serve.sh
# starts (Debian's lighttpd, apache2 with mod_cgid, nginx with fcgiwrap),
# started by the tests themselves on 127.0.0.1 (a free port, a temporary
# folder, always stopped): every page byte for byte and the same under each
# server, nothing but the pages served, hostile input, long bodies, clients
# that leave mid-page, then a bounded load test per server (counts and bytes
# checked, rates printed).  The same pages in Chromium are the browser step's.
set -euo pipefail
. .ci/lib/apt.sh
step_start=$(date +%s)

mapfile -t need < <(cgi_servers_missing)
command -v node >/dev/null || need+=(nodejs)
# The cost of a hostile body is counted in instructions.
command -v valgrind >/dev/null || need+=(valgrind)
[ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"
no_system_servers
echo "-- $(PATH=$PATH:/usr/sbin lighttpd -v); $(head -n 1 <<<"$(/usr/sbin/apache2 -v)");" \
  "$(/usr/sbin/nginx -v 2>&1); fcgiwrap $(dpkg-query -W -f '${Version}' fcgiwrap); node $(node --version)"

build=build/ci-cgi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHTMLPIECES_WERROR=ON >/dev/null
cmake --build "$build" >/dev/null
export HTMLPIECES_PROGRAM="$build/sys.exe"

start=$(date +%s)
timeout 300 node --test tests/cgi/keepalive.test.mjs tests/cgi/cgi.test.mjs
timeout 600 node tests/cgi/load.mjs
no_system_servers
echo "-- CGI checks took $(( $(date +%s) - start )) s; the step $(( $(date +%s) - step_start )) s"
