#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config ccache
  # user interface, database
  qtbase5-dev qtbase5-dev-tools libqt5svg5
  # the toolkit's own texts (standard buttons, calendar) in Russian
  qttranslations5-l10n
  libsqlite3-dev libsqlitecpp-dev
  # PDF preview (static MuPDF and what it links)
  libmupdf-dev libfreetype-dev libharfbuzz-dev libjpeg-dev zlib1g-dev
  libopenjp2-7-dev libjbig2dec0-dev libmujs-dev libgumbo-dev
  # XLSX workbook writer
  libxlsxwriter-dev
  # fonts: reports, Cyrillic text, emoji on tabs and buttons, Arial-compatible faces
  fonts-dejavu-core fonts-liberation2 fonts-noto-color-emoji fontconfig
  # tests: workbook and PDF readers, real windows, the Russian locale's source for the formatter checks
  python3 python3-openpyxl poppler-utils xvfb xauth locales
  # packaging: the Debian package's library dependencies, the desktop files' validators
  dpkg-dev file appstream desktop-file-utils
)

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${packages[@]}"
fi
