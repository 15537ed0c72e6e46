#!/usr/bin/env bash
# Builds and runs the whole test suite in both presets: the default build, then the sanitizer build.
# Usage: scripts/test.sh [default|sanitize]   (no argument runs both)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
presets=("${@:-default sanitize}")
for preset in ${presets[@]}; do
  echo "== preset $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
