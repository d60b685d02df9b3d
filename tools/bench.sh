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
[ $status -ne 0 ] && echo "bench: FAILED" >&2
exit $status
