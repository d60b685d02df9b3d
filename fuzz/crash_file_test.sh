#!/usr/bin/env bash
# A crash found by the fuzzer leaves its input behind: the planted build
# (robust_fuzz_planted) is run as `make fuzz` runs the fuzzer, on a corpus
# holding one of its two crashing inputs, and libFuzzer must report the
# crash and write that input to a crash file.
set -euo pipefail
fuzzer=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/kv-crash-file.XXXXXX")
trap 'rm -rf "$dir"' EXIT
failed=0
check() {  # name, input, a line libFuzzer or the sanitizer prints
  local name=$1 input=$2 line=$3
  mkdir -p "$dir/$name/corpus" "$dir/$name/out"
  # The first byte picks the kind of host; the rest are the calls.
  printf '\001%s' "$input" >"$dir/$name/corpus/input"
  # (Waited for in the background, so that the shell does not announce the abort.)
  "$fuzzer" -max_total_time=60 -artifact_prefix="$dir/$name/out/" "$dir/$name/corpus" >"$dir/$name/log" 2>&1 &
  if wait $!; then
    echo "$name: the fuzzer did not stop at the planted fault"
    failed=1
    return
  fi
  if ! grep -q "$line" "$dir/$name/log"; then
    echo "$name: no \"$line\" in the fuzzer's report:"
    tail -20 "$dir/$name/log"
    failed=1
  fi
  local crashes=("$dir/$name/out"/crash-*)
  if [ ! -f "${crashes[0]}" ]; then
    echo "$name: no crash file was written; the end of the report:"
    tail -20 "$dir/$name/log"
    failed=1
  elif ! cmp -s "${crashes[0]}" "$dir/$name/corpus/input"; then
    echo "$name: the crash file holds another input than the one that crashed"
    failed=1
  else
    echo "$name: crash file $(basename "${crashes[0]}") written"
  fi
}
check "sanitizer report" "planted heap overflow" "AddressSanitizer: heap-buffer-overflow"
check "abort" "planted abort" "deadly signal"
exit $failed
