#!/usr/bin/env bash
# The checks of the README's install section, on the folder that `make
# windows` leaves (or the one given): the folder holds what it should and its
# zip beside it holds the same; the module imports only the system's own
# DLLs and exports only KOVAPluginMain; kv-inspect.exe, run under Wine in that
# folder, loads the module beside it and ends "kv-inspect: balanced".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$root/build/windows-i686/dist/KVSpriteSurface600}

fail() {
  echo "windows dist: FAILED: $*"
  exit 1
}

[ -d "$folder" ] || fail "no folder $folder (make windows makes it)"
folder=$(cd "$folder" && pwd)
expected=(KVSpriteSurface600.dll kv-inspect.exe LICENSE)
[ -f "$root/docs/reference.md" ] && expected+=(reference.md)
present=$(cd "$folder" && ls -A | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$present" = "$wanted" ] || fail "$folder holds:" $present "; it should hold:" $wanted

module=$folder/KVSpriteSurface600.dll
listing=$(i686-w64-mingw32-objdump -p "$module")
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$listing")
echo "windows dist: $module imports:" $imports
foreign=$(grep -viE '^(kernel32|user32|gdi32|msvcrt)\.dll$' <<<"$imports" || true)
[ -z "$foreign" ] || fail "the module needs DLLs beyond KERNEL32, USER32, GDI32 and msvcrt:" $foreign
# The names of the export table: the lines after its heading, up to the blank line.
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && !NF {exit}
               on {sub(/^[ \t]*\[ *[0-9]+\] /, ""); print}' <<<"$listing")
echo "windows dist: it exports:" $exports
[ "$exports" = KOVAPluginMain ] || fail "the module should export KOVAPluginMain alone"
grep -qE '^\s*[0-9]+ \.rsrc ' <<<"$(i686-w64-mingw32-objdump -h "$module")" || fail "the module has no resources (no version)"

# kv-inspect names the version; the zip beside the folder carries it in its
# name and holds the same files, under the folder's name.
log=$(mktemp "${TMPDIR:-/tmp}/kv-inspect.XXXXXX")
trap 'rm -f "$log"' EXIT
status=0
(cd "$folder" && "$root/tools/wine-run.sh" kv-inspect.exe) >"$log" 2>&1 || status=$?
head -n 1 "$log"
tail -n 3 "$log"
[ "$status" -eq 0 ] || fail "kv-inspect.exe exited with $status"
[ "$(tail -n 1 "$log" | tr -d '\r')" = "kv-inspect: balanced" ] || fail "kv-inspect.exe did not end balanced"
version=$(head -n 1 "$log" | tr -d '\r' | sed -n 's/^kv-inspect for KVSpriteSurface600 \([0-9.]*\)$/\1/p')
[ -n "$version" ] || fail "kv-inspect.exe named no version"
zip=$(dirname "$folder")/KVSpriteSurface600-$version.zip
[ -f "$zip" ] || fail "no $zip"
zipped=$(cmake -E tar tf "$zip" | sed -n 's|^KVSpriteSurface600/\(.\+\)$|\1|p' | sort)
[ "$zipped" = "$wanted" ] || fail "$zip holds:" $zipped
echo "windows dist: $folder and $zip are as the README says"
