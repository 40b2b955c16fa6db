#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default
export DXHOST_HOME="$PWD/build/default/test-home"
ctest --preset default -j "$(nproc)"
