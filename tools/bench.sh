#!/usr/bin/env bash
# Runs every benchmark program of a build: the scene benchmark prints its
# table, the Google Benchmark programs are added to it as rows of their own
# (name, time per iteration, counters). Exits nonzero when any program fails
# (a wrong frame, a wrong pair count, a crash).
#   tools/bench.sh [bin folder, default build/release/bin] [arguments for scenes_bench...]
set -uo pipefail

bin=${1:-build/release/bin}
shift || true
status=0

if [ -x "$bin/scenes_bench" ]; then
  "$bin/scenes_bench" --out "$bin/../bench-frames" "$@" || status=1
  # The same scenes with every frame composed by the reference walks, for
  # the fast paths' figures beside theirs.
  printf '\nThe same scenes, every frame composed by the reference walks (KV_REFERENCE_COMPOSE=1):\n'
  KV_REFERENCE_COMPOSE=1 "$bin/scenes_bench" --out "$bin/../bench-frames-reference" "$@" || status=1
else
  echo "bench: $bin/scenes_bench is missing" >&2
  status=1
fi

others=()
for p in "$bin"/*_bench; do
  [ -x "$p" ] && [ "$(basename "$p")" != scenes_bench ] && others+=("$p")
done
if [ ${#others[@]} -gt 0 ]; then
  printf '\n%-56s %14s  %s\n' "micro-benchmark" "time/iter" "counters or error"
  for p in "${others[@]}"; do
    csv=$("$p" --benchmark_format=csv 2>/dev/null) || status=1
    printf '%s\n' "$csv" | awk -F, -v prog="$(basename "$p")" '
      $1 == "name" {
        for (i = 1; i <= NF; ++i) { h = $i; gsub(/"/, "", h); col[h] = i; hdr[i] = h }
        ncol = NF; next
      }
      ncol && NF >= 5 {
        name = $1; gsub(/"/, "", name)
        extra = ""
        for (i = col["error_message"] + 1; i <= NF; ++i)
          if ($i != "") extra = extra " " hdr[i] "=" $i
        if ($col["error_occurred"] == "true") { extra = "FAILED " $col["error_message"]; bad = 1 }
        printf "%-56s %11.3f %-2s %s\n", prog "/" name, $3, $5, extra
      }
      END { exit bad }' || status=1
  done
fi
# The scenes with the module's GDI calls counted, both paths (direct pixels
# and the reference GDI calls), on the stand-in and, where the Windows
# toolchain and Wine are there, on Wine's real GDI (a release build of its
# own in build/windows-bench).
rows=$(mktemp)
if [ -x "$bin/gdi_scenes" ]; then
  for ref in 0 1; do KV_REFERENCE_GDI=$ref "$bin/gdi_scenes" >>"$rows" || status=1; done
  KV_REFERENCE_COMPOSE=1 "$bin/gdi_scenes" >>"$rows" || status=1
else
  echo "bench: $bin/gdi_scenes is missing" >&2
  status=1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  wbuild=$root/build/windows-bench
  if (cd "$root" && cmake --preset windows-i686 -B "$wbuild" -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON \
        -DKV_TESTS=OFF >/dev/null && cmake --build "$wbuild" -j "${JOBS:-4}" --target gdi_scenes >/dev/null); then
    for ref in 0 1; do
      KV_REFERENCE_GDI=$ref "$root/tools/wine-run.sh" "$wbuild/bin/gdi_scenes.exe" >>"$rows" 2>/dev/null || status=1
    done
    KV_REFERENCE_COMPOSE=1 "$root/tools/wine-run.sh" "$wbuild/bin/gdi_scenes.exe" >>"$rows" 2>/dev/null || status=1
  else
    echo "bench: the Windows build of gdi_scenes failed" >&2
    status=1
  fi
else
  echo "bench: no Windows toolchain or no Wine: the scenes run on the stand-in only" >&2
fi
printf '\nGDI calls per frame (1000 frames; ms = the whole Update less the NextFrame code, copy = of it the copies to the window)\n'
awk '
  $1 == "row" {
    key = $3 " " $4 " " $5; n[key] = 1
    ms[$2 " " key] = $6; copy[$2 " " key] = $7; calls[$2 " " key] = $8; copies[$2 " " key] = $9
    printf "%-9s %-9s %-3s %3s | %9s ms %9s copy | %9s calls %6s copies | %s %s |", $2, $3, $4, $5, $6, $7, $8, $9, $10, $11
    for (i = 12; i <= NF; ++i) printf " %s", $i
    printf "\n"
    if ($11 != "ok") bad = 1
  }
  END {
    printf "\nTargets on Wine, direct pixels: frame less its copies to the window within 3x the stand-in frame; calls <= copies + 10\n"
    for (k in n) {
      split(k, p, " "); if (p[1] != "direct") continue
      w = "wine " k; s = "stand-in " k
      if (!(w in ms) || !(s in ms)) continue
      engine = ms[w] - (copy[w] == "-" ? 0 : copy[w])
      printf "  %s at depth %s: %.4f ms (%.4f with the copies) vs %.4f ms: %.1fx (%.1fx) %s; %s calls for %s copies: %s\n",
             p[2], p[3], engine, ms[w], ms[s], engine / ms[s], ms[w] / ms[s], engine <= 3 * ms[s] ? "PASS" : "MISS",
             calls[w], copies[w], calls[w] <= copies[w] + 10 ? "PASS" : "MISS"
    }
    exit bad
  }' "$rows" || status=1
rm -f "$rows"
[ $status -ne 0 ] && echo "bench: FAILED" >&2
exit $status
