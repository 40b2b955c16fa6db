#!/usr/bin/env bash
# The main job: build, then run dxhost on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default
export DXHOST_HOME="${DXHOST_HOME:-$PWD/build/default/home}"
if [ -f examples/showcase.dxs ] && ./build/default/apps/dxhost/dxhost run --help >/dev/null 2>&1; then
  ./build/default/apps/dxhost/dxhost run examples/showcase.dxs
fi
./build/default/apps/dxhost/dxhost tools
