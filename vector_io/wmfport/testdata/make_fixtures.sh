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
