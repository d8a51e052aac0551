# Pages written by a release build, loaded in headless Chromium (Debian's
# chromium, driven by npm's playwright-core; no browser is ever downloaded).
# Without a browser the step fails, unless HTMLPIECES_SKIP_BROWSER=1.
set -euo pipefail

skip=${HTMLPIECES_SKIP_BROWSER:-0}
loud_skip() {
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
  echo "!! BROWSER TESTS SKIPPED: $1 (HTMLPIECES_SKIP_BROWSER=1)"
  echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
  exit 0
}

need=()
command -v chromium >/dev/null || [ -n "${HTMLPIECES_CHROMIUM:-}" ] || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  if ! { apt-get update -q &&
         DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
           -o DPkg::Lock::Timeout=600 "${need[@]}"; }; then
    [ "$skip" = 1 ] && loud_skip "could not install ${need[*]}"
    echo "could not install ${need[*]}; set HTMLPIECES_SKIP_BROWSER=1 to skip" >&2
    exit 1
  fi
fi
if ! command -v chromium >/dev/null && [ -z "${HTMLPIECES_CHROMIUM:-}" ]; then
  [ "$skip" = 1 ] && loud_skip "no chromium"
  echo "no chromium on PATH and HTMLPIECES_CHROMIUM unset" >&2
  exit 1
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "the browser tests need Node.js 20 or later, found $(node --version)" >&2
  exit 1
fi
echo "-- $(chromium --version 2>/dev/null || echo "${HTMLPIECES_CHROMIUM}"), node $(node --version)"

build=build/ci-browser
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DHTMLPIECES_WERROR=ON >/dev/null
cmake --build "$build" >/dev/null

cd tests/browser
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
start=$(date +%s)
HTMLPIECES_PROGRAM="$build/sys.exe" timeout 300 node --test --test-force-exit pages.test.mjs
echo "-- browser tests took $(( $(date +%s) - start )) s"
