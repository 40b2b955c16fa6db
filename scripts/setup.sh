#!/usr/bin/env bash
# Installs what the build, the tests and the readers of our output need, once.
# (wamerican is the word list the speller's dictionaries are built from; libhunspell-dev and
# hunspell-en-us serve only the speller's benchmark; libcdr-tools is a second reader of the CDR
# writer's files in the tests; libwmf-bin and libwmf-dev read and draw metafiles for the metafile
# tool's tests and benchmark;
# libwpg-tools (wpg2raw) reads the WPG writer's files in the tests, libwpg-dev is the WPG
# filter's benchmark peer; libpotrace-dev is the auto-trace's peer in its tests and
# benchmark; librsvg2-dev serves only the macro tool's benchmark; hp-ppd gives the separations
# tool's tests a real printer's PPD file, cups-client checks the PPD fixtures (cupstestppd) and
# libcups2-dev is the PPD reader's benchmark peer; unrtf is the RTF import's second reader in its
# tests; ghostscript runs and draws the host's PostScript jobs in the print
# tests; epstool reads the separation export's DOS EPS header and takes out its TIFF preview,
# which tiffinfo of libtiff-tools reads; liblcms2-dev is the separated bitmaps' benchmark peer.)
# Idempotent: packages already present are not touched, and apt is not even asked then.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libfreetype-dev libsqlite3-dev
  fonts-dejavu-core fonts-liberation2
  fonts-urw-base35
  libpolyclipping-dev libboost-dev libboost-graph-dev libgeos-dev
  hp2xx
  wamerican
  libhunspell-dev hunspell-en-us
  libocct-data-exchange-dev
  libtiff-tools libtiff-dev netpbm imagemagick
  libpotrace-dev
  occt-misc
  libcdr-tools
  libwpg-tools libwpg-dev
  libwmf-bin libwmf-dev
  librsvg2-dev
  hp-ppd libcups2-dev cups-client
  unrtf
  ghostscript
  epstool
  liblcms2-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
