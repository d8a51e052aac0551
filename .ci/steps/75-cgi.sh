# The example CGI scripts under Debian's lighttpd, started by the tests
# themselves on 127.0.0.1 (a free port, a temporary folder, always stopped):
# every page byte for byte, hostile input, clients that leave mid-page, then
# a bounded load test (counts and bytes checked, rates printed).  The same
# pages in Chromium are the browser step's.
set -euo pipefail
. .ci/lib/apt.sh

need=()
command -v lighttpd >/dev/null || [ -x /usr/sbin/lighttpd ] || need+=(lighttpd)
command -v node >/dev/null || need+=(nodejs)
[ ${#need[@]} -eq 0 ] || apt_install "${need[@]}"
echo "-- $(PATH=$PATH:/usr/sbin lighttpd -v), node $(node --version)"

build=build/ci-cgi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHTMLPIECES_WERROR=ON >/dev/null
cmake --build "$build" >/dev/null
export HTMLPIECES_PROGRAM="$build/sys.exe"

start=$(date +%s)
timeout 300 node --test --test-force-exit tests/cgi/cgi.test.mjs
timeout 300 node tests/cgi/load.mjs
echo "-- CGI checks took $(( $(date +%s) - start )) s"
