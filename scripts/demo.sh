#!/usr/bin/env bash
# Builds the demo host and runs its main road in a fresh platform root under ./demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target qvhost_all
./build/default/bin/qvhost demo "$@"
