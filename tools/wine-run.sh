#!/usr/bin/env bash
# Runs a Windows executable under Wine in a 32-bit prefix, without a display:
# CMake's emulator for the windows-i686 build. The prefix is $KV_WINEPREFIX
# (make test-windows makes a fresh one), else one per user in $TMPDIR, made
# on first use.
set -euo pipefail
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${KV_WINEPREFIX:-${TMPDIR:-/tmp}/kv-wine-$(id -u)}
# No prompts to install Mono or Gecko into a new prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Tests start in parallel: one of them makes the prefix, the others wait.
  flock "$WINEPREFIX" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1'
fi
exec wine "$@"
