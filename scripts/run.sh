#!/usr/bin/env bash
# Installs the dependencies, builds the optimised program and starts it.
# Extra arguments are passed to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release
if [ -x "$root/build/release/app/morvane" ]; then
  exec "$root/build/release/app/morvane" "$@"
else
  exec "$root/build/release/cli/morvane-cli" curve "$@"
fi
