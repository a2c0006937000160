#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; skips what is present.
set -euo pipefail
packages=(cmake ninja-build g++ ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-webengine-dev libqt6webengine6-data fonts-wqy-microhei fonts-symbola xvfb xauth openbox fluxbox libx11-dev libxtst-dev
  libxcb1-dev libxkbcommon-x11-dev x11-xkb-utils
  libcurl4-openssl-dev libssl-dev libpcre3-dev rapidjson-dev
  libmicrohttpd-dev libsqlite3-dev socat openssl qt6-translations-l10n clang libclang-rt-14-dev
  clang-format libnss3-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
