#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the tests. Any sanitizer finding fails its test.
#   scripts/test.sh         every test, all three tiers (unit, gui, system): what CI runs.
#                           The tests replay each fuzz target's corpus; with
#                           MORVANE_FUZZ_SECONDS set, every fuzz target also runs that long.
#   scripts/test.sh quick   builds and runs the unit tier only.
# The packages are installed only when one of scripts/packages.txt is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-all}"
case "$mode" in
  all|quick) ;;
  *) echo "usage: $0 [quick]" >&2; exit 2 ;;
esac
bash "$root/scripts/install-deps.sh"
if [ "$mode" = quick ]; then
  MORVANE_BUILD_TARGETS="morvane_tier_unit" bash "$root/scripts/build.sh" asan
else
  bash "$root/scripts/build.sh" asan
fi
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
cd "$root/build/asan"

# Every test names its tier (tests/CMakeLists.txt); a test without one would run in no tier.
# Executables not built (quick) stand in as *_NOT_BUILT, which run in none anyway.
untiered="$(ctest -N -LE '^(unit|gui|system)$' | grep -E '^ *Test +#' | grep -v '_NOT_BUILT$' || true)"
if [ -n "$untiered" ]; then
  echo "Tests without a tier (give them one: unit, gui or system):" >&2
  echo "$untiered" >&2
  exit 1
fi

jobs="$(nproc 2>/dev/null || echo 2)"
if [ "$mode" = quick ]; then
  ctest --output-on-failure -j "$jobs" --timeout 900 -L '^unit$'
  exit
fi
ctest --output-on-failure -j "$jobs" --timeout 900

if [ -n "${MORVANE_FUZZ_SECONDS:-}" ]; then
  bash "$root/scripts/fuzz.sh" "$MORVANE_FUZZ_SECONDS"
fi
