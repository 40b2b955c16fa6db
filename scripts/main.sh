#!/usr/bin/env bash
# The main job: build, then run dxhost on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default
export DXHOST_HOME="${DXHOST_HOME:-$PWD/build/default/home}"
dxhost=./build/default/apps/dxhost/dxhost
"$dxhost" tools
if [ -f examples/showcase.dxs ]; then
  "$dxhost" run examples/showcase.dxs
  echo "showcase rendered: build/showcase.png"
fi
