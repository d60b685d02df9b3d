#!/usr/bin/env bash
# The Windows stage of `make test`: builds the windows-i686 preset (the
# optimised module KVSpriteSurface600.dll that users install, kv-inspect.exe
# and the tests), makes the folder to hand over and its zip as `make windows`
# does, checks them as a user would (tools/check-windows-dist.sh: imports,
# exports, kv-inspect.exe run in that folder), and runs the tests under Wine
# on its real GDI, against that same module, in a fresh 32-bit prefix,
# without a display. Where the cross compiler or Wine cannot be had, it says
# so and skips.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=${BUILD_DIR:-build/windows-i686}

skip() {
  echo "windows stage: SKIPPED: $*"
  exit 0
}

tools/bootstrap.sh --windows || skip "the mingw-w64 compiler, its zlib or Wine could not be installed (see above)"
for tool in i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump wine wineboot wineserver; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

cmake --preset windows-i686 -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"
cmake --build "$build" --target dist >/dev/null

export KV_WINEPREFIX
KV_WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kv-wine.XXXXXX")
export WINEPREFIX=$KV_WINEPREFIX WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$KV_WINEPREFIX"
}
trap cleanup EXIT
# One wineserver for the whole run, started apart from the tests: ctest
# waits for every process that holds a test's output, and a wineserver or
# Wine service started by a test would hold it until the end.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1 || skip "Wine could not make a 32-bit prefix (wineboot -i failed)"
tools/check-windows-dist.sh "$build/dist/KVSpriteSurface600"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
# ctest lists skipped cases without their reason; the reasons are in its log.
log=$build/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  echo "windows stage: why cases were skipped (count, reason):"
  awk '/: Skipped$/ { getline reason; print "  " reason }' "$log" | sort | uniq -c | sort -rn
fi
exit $status
