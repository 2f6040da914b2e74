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
  # charts of the per-vehicle analytics module
  libqt5charts5-dev
  # fonts: reports, Cyrillic text, emoji on tabs and buttons, Arial-compatible faces
  fonts-dejavu-core fonts-liberation2 fonts-noto-color-emoji fontconfig
  # tests: workbook and PDF readers, real windows, the Russian locale's source for the formatter checks
  python3 python3-openpyxl poppler-utils xvfb xauth locales
  # tests: finds and answers a start-up failure's box on a real (virtual) display
  xdotool
  # build: cuts the program's own symbol font (the glyphs the colour emoji font lacks) out of Symbola
  python3-fonttools
  # build: cuts the program's colour pictograms out of the colour emoji font (scales their pictures)
  python3-pil
  # packaging: the Debian package's library dependencies, the desktop files' validators
  dpkg-dev file appstream desktop-file-utils
  # the shared database of several seats: PostgreSQL's client library; the server and pg_virtualenv, which
  # starts a throw-away server for the tests
  libpq-dev postgresql-15 postgresql-common
  # tests: the test server's TLS certificates
  openssl
  # tests: the fuzz targets (clang's libFuzzer and its sanitizer runtimes)
  clang libclang-rt-14-dev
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

# The source of the program's symbol font: Debian's Symbola (fonts-symbola), needed by the build only. The
# package is unpacked into a folder of its own, never installed: installed, fontconfig would prefer the
# monochrome Symbola for every pictogram on the desktop, and the colour emoji would turn black and white.
symbola_dir=/usr/local/share/korvella-build/fonts-symbola
if [ ! -f "$symbola_dir/Symbola_hint.ttf" ]; then
  unpack=$(mktemp -d)
  trap 'rm -rf "$unpack"' EXIT
  chmod 755 "$unpack"
  if ! (cd "$unpack" && apt-get download fonts-symbola); then
    $SUDO apt-get update
    (cd "$unpack" && apt-get download fonts-symbola)
  fi
  dpkg-deb -x "$unpack"/fonts-symbola_*.deb "$unpack/root"
  $SUDO mkdir -p "$symbola_dir"
  $SUDO cp "$unpack/root/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf" \
    "$unpack/root/usr/share/doc/fonts-symbola/copyright" "$symbola_dir/"
fi
