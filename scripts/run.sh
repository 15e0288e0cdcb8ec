#!/usr/bin/env bash
# Installs the dependencies, builds the two programs (optimised; not the tests and benchmarks,
# which scripts/test.sh and scripts/build.sh build), installs them into /usr/local (morvane,
# morvane-cli and the interface file Morvane.uir) so that both are on PATH, and starts the
# desktop program. Extra arguments are passed to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
MORVANE_BUILD_TARGETS="morvane morvane-cli" bash "$root/scripts/build.sh" release
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO cmake --install "$root/build/release"
if [ -x "$root/build/release/app/morvane" ]; then
  exec "$root/build/release/app/morvane" "$@"
else
  exec "$root/build/release/cli/morvane-cli" curve "$@"
fi
