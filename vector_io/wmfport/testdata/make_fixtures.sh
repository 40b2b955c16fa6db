#!/usr/bin/env bash
# Writes the metafiles other programs made of testdata/shapes.svg: LibreOffice Draw's (headless,
# Debian's libreoffice-draw-nogui) as shapes_lo.wmf. Run it where LibreOffice is installed; the
# files are committed beside it.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
HOME="$work" soffice --headless --convert-to wmf --outdir "$work" shapes.svg >/dev/null
cp "$work/shapes.wmf" shapes_lo.wmf
# Inkscape's (Debian's inkscape) as shapes_ink.wmf.
HOME="$work" inkscape shapes.svg --export-type=wmf --export-filename="$work/ink.wmf" >/dev/null 2>&1
cp "$work/ink.wmf" shapes_ink.wmf
# LibreOffice's picture of the export fixture (export_fixture.dxs exported by dxhost from a build
# tree given as $1), trimmed to what it draws: export_fixture_libreoffice.png, the reference the
# export's pictures are looked at beside.
if [ -n "${1:-}" ]; then
  cp export_fixture.dxs "$work/fixture.dxs"
  cp ../../../fuzz/corpus/wmf/stretchdib.wmf "$work/"
  (cd "$work" && DXHOST_HOME="$work/home" "$1/apps/dxhost/dxhost" --tooldir "$1/vector_io/wmfport/wmfport_test_tools" \
     convert fixture.dxs fixture.wmf >/dev/null)
  HOME="$work" soffice --headless --convert-to png --outdir "$work" "$work/fixture.wmf" >/dev/null
  convert "$work/fixture.png" -trim +repage export_fixture_libreoffice.png
fi
