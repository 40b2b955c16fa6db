#!/usr/bin/env bash
# The main job: build, then play the showcase (one scene per tool or group of tools,
# examples/gallery/*.dxs) into build/gallery: a picture per scene, the exported files and
# index.html.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default
export DXHOST_HOME="${DXHOST_HOME:-$PWD/build/default/home}"
./build/default/apps/dxhost/dxhost tools
./build/default/apps/gallery/dxgallery --out build/gallery examples/gallery
