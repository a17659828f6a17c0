#!/usr/bin/env bash
# Installs what building and testing the system needs, from Debian's packages.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3
  libxml2-dev
  libcurl4-openssl-dev libssl-dev openssl curl
  libarchive-dev libarchive-tools
  libgtest-dev libgmock-dev googletest
  libcpp-httplib-dev libboost-dev
  nginx apache2-utils systemd
  zip unzip gcab
  chromium
  qt6-base-dev qt6-webengine-dev qt6-svg-dev libx11-dev libxss-dev
  xvfb xauth xdotool imagemagick trayer fonts-dejavu-core fonts-liberation2
  dbus-daemon dbus-bin libglib2.0-bin x11-utils desktop-file-utils
  openbox xfce4-panel dunst weston xwayland qt6-wayland
  clang-14 libclang-rt-14-dev
  dpkg-dev lintian adduser xdg-utils systemd
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Browser tests drive Debian's chromium through playwright-core from npm; the
# window tests speak to the viewer's debugging port through ws from npm.
browser_tests="$(dirname "$0")/../msgdesk/viewer/browser_tests"
if [[ -f "$browser_tests/package.json" && ( ! -d "$browser_tests/node_modules/playwright-core" ||
      ! -d "$browser_tests/node_modules/ws" ) ]]; then
  (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
