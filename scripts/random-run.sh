#!/usr/bin/env bash
# The long seeded random run of the desktop program (tests/ui/random_run_test.cpp) in the
# sanitizer build, offscreen. Usage: scripts/random-run.sh [ACTIONS] [SEED]
# A failure prints the seed and the action to repeat it with.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" asan
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
export MORVANE_RANDOM_ACTIONS="${1:-10000}"
[ $# -ge 2 ] && export MORVANE_RANDOM_SEED="$2"
"$root/build/asan/tests/ui/morvane_random_run"
