#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [release|asan] [extra cmake args...]
# MORVANE_BUILD_TARGETS="morvane morvane-cli" builds only the named targets (those the
# configuration has); without it everything is built, tests and benchmarks included.
#   release -> build/release (optimised, what the run command starts)
#   asan    -> build/asan    (AddressSanitizer + UndefinedBehaviorSanitizer, what the tests use)
#   fuzz    -> build/fuzz    (clang-14, the libFuzzer targets of tests/fuzz with both sanitizers)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-release}"; shift || true
case "$kind" in
  release) dir="$root/build/release"; args=(-DCMAKE_BUILD_TYPE=Release -DMORVANE_SANITIZE=OFF) ;;
  asan)    dir="$root/build/asan";    args=(-DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DMORVANE_BUILD_BENCH=OFF) ;;
  fuzz)    dir="$root/build/fuzz";    args=(-DCMAKE_BUILD_TYPE=Debug -DMORVANE_FUZZ=ON
                                           -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "usage: $0 [release|asan|fuzz] [cmake args...]" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" "$@"
jobs="$(nproc 2>/dev/null || echo 2)"
targets=()
if [ -n "${MORVANE_BUILD_TARGETS:-}" ]; then
  known="$(cmake --build "$dir" --target help)"
  for t in $MORVANE_BUILD_TARGETS; do
    if grep -q "^$t:" <<<"$known"; then targets+=(--target "$t"); fi
  done
fi
cmake --build "$dir" -j "$jobs" "${targets[@]}"
