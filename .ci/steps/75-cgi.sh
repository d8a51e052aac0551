# The example CGI scripts under Debian's lighttpd, started by the tests
# themselves on 127.0.0.1 (a free port, a temporary folder, always stopped):
# every page byte for byte, hostile input, clients that leave mid-page; a
# bounded load test (rates printed, not checked); the pages in headless
# Chromium.  Without a browser the step fails, unless HTMLPIECES_SKIP_BROWSER=1.
set -euo pipefail

skip=${HTMLPIECES_SKIP_BROWSER:-0}
need=()
command -v lighttpd >/dev/null || [ -x /usr/sbin/lighttpd ] || need+=(lighttpd)
command -v iconv >/dev/null || need+=(libc-bin)
command -v chromium >/dev/null || [ -n "${HTMLPIECES_CHROMIUM:-}" ] || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  # lighttpd's package would start the system's own server on port 80; the
  # tests start theirs, so no service may start while packages go in.
  policy=/usr/sbin/policy-rc.d
  made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod +x "$policy" && made_policy=1
  fi
  rc=0
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${need[@]}" || rc=$?
  [ "$made_policy" = 1 ] && rm -f "$policy"
  [ "$rc" = 0 ] || { echo "could not install ${need[*]}" >&2; exit 1; }
fi
echo "-- $(/usr/sbin/lighttpd -v 2>/dev/null || lighttpd -v), node $(node --version)"

build=build/ci-cgi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHTMLPIECES_WERROR=ON >/dev/null
cmake --build "$build" >/dev/null
export HTMLPIECES_PROGRAM="$build/sys.exe"

start=$(date +%s)
timeout 300 node --test --test-force-exit tests/cgi/cgi.test.mjs
timeout 300 node tests/cgi/load.mjs

if ! command -v chromium >/dev/null && [ -z "${HTMLPIECES_CHROMIUM:-}" ]; then
  if [ "$skip" = 1 ]; then
    echo "!! BROWSER CHECKS OF THE CGI PAGES SKIPPED: no chromium (HTMLPIECES_SKIP_BROWSER=1)"
    exit 0
  fi
  echo "no chromium on PATH and HTMLPIECES_CHROMIUM unset" >&2
  exit 1
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "the browser checks need Node.js 20 or later, found $(node --version)" >&2
  exit 1
fi
(cd tests/browser && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
timeout 300 node --test --test-force-exit tests/browser/cgi_pages.test.mjs
echo "-- CGI checks took $(( $(date +%s) - start )) s"
