#!/usr/bin/env bash
# Runs a Windows executable under Wine in a 32-bit prefix, without a display:
# CMake's emulator for the windows-i686 build. The prefix is $KV_WINEPREFIX,
# ready made (tools/test-windows.sh makes a fresh one for each run), or else
# one per user in $TMPDIR, made on first use.
set -euo pipefail
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install Mono or Gecko into a new prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "${KV_WINEPREFIX:-}" ]; then
  export WINEPREFIX=$KV_WINEPREFIX
else
  export WINEPREFIX=${TMPDIR:-/tmp}/kv-wine-$(id -u)
  if [ ! -f "$WINEPREFIX/.kv-ready" ]; then
    mkdir -p "$WINEPREFIX"
    # Tests start in parallel: one of them makes the prefix, the others wait.
    flock "$WINEPREFIX" sh -c '[ -f "$WINEPREFIX/.kv-ready" ] ||
      { wineboot -i </dev/null >/dev/null 2>&1 && touch "$WINEPREFIX/.kv-ready"; }'
  fi
fi
exec wine "$@"
