#!/usr/bin/env bash
# Builds the fuzz targets (build/fuzz) and fuzzes each for SECONDS (default 300), starting
# from its corpus in tests/fuzz/corpus/<target>. New inputs go to build/fuzz/found/<target>,
# not into the kept corpus; a crash stops the run with the input saved as
# build/fuzz/crash-<target>-*. Minimise it (the target with -minimize_crash=1) and keep it in
# the corpus. Usage: scripts/fuzz.sh [SECONDS] [target...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"; shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_number_parse fuzz_region_spec fuzz_cli_args fuzz_like_history fuzz_parameter_set
           fuzz_resource_file fuzz_ics_file fuzz_ome_file)
fi
bash "$root/scripts/build.sh" fuzz
dir="$root/build/fuzz"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for t in "${targets[@]}"; do
  mkdir -p "$dir/found/$t"
  echo "== $t: ${seconds} s"
  status=0
  # Resource files are forms of tens of kilobytes, ICS files headers of a few, small OME-TIFFs
  # a few kilobytes; the other inputs are short texts.
  maxlen=4096
  [ "$t" = fuzz_resource_file ] && maxlen=131072
  [ "$t" = fuzz_ics_file ] && maxlen=16384
  [ "$t" = fuzz_ome_file ] && maxlen=16384
  "$dir/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$dir/crash-$t-" \
    "$dir/found/$t" "$root/tests/fuzz/corpus/$t" >"$dir/$t.log" 2>&1 || status=$?
  # The start, the last progress line and the final figures.
  grep -E "INITED|ERROR|SUMMARY|property failed|stat::" "$dir/$t.log" || true
  grep -E "^#[0-9]+" "$dir/$t.log" | tail -1
  if [ "$status" -ne 0 ]; then echo "$t: the fuzzer found a fault (see $dir/$t.log)" >&2; exit 1; fi
done
