#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test. Any sanitizer finding fails its test. The tests replay each fuzz
# target's corpus; with MORVANE_FUZZ_SECONDS set, every fuzz target also runs that long.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" asan
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
cd "$root/build/asan"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 900

if [ -n "${MORVANE_FUZZ_SECONDS:-}" ]; then
  bash "$root/scripts/fuzz.sh" "$MORVANE_FUZZ_SECONDS"
fi
