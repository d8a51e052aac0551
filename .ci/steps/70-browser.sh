# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
# Pages written by a release build, loaded in headless Chromium (Debian's
# chromium, driven by npm's playwright-core; no browser is ever downloaded):
# pages handed to the browser as they are, and the example CGI pages under
# each web server that examples/cgi/serve.sh starts (lighttpd, apache2,
# nginx with fcgiwrap), which the test starts and stops itself.
# Without a browser the step fails, unless HTMLPIECES_SKIP_BROWSER=1.
set -euo pipefail
. .ci/lib/apt.sh
step_start=$(date +%s)

mapfile -t need < <(cgi_servers_missing)
command -v chromium >/dev/null || [ -n "${HTMLPIECES_CHROMIUM:-}" ] || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ] && ! apt_install "${need[@]}"; then
  skip_browser "could not install ${need[*]}"
  echo "could not install ${need[*]}; set HTMLPIECES_SKIP_BROWSER=1 to skip" >&2
  exit 1
fi
need_browser
no_system_servers

build=build/ci-browser
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHTMLPIECES_WERROR=ON >/dev/null
cmake --build "$build" >/dev/null

cd tests/browser
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
start=$(date +%s)
HTMLPIECES_PROGRAM="$build/sys.exe" timeout 300 node --test \
  pages.test.mjs cgi_pages.test.mjs
cd ../..
no_system_servers
echo "-- browser tests took $(( $(date +%s) - start )) s; the step $(( $(date +%s) - step_start )) s"
