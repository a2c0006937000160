#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds everything and runs every test through
# ctest: the normal build, then the same suite under the address and undefined-behaviour sanitizers,
# then each fuzz target for FUZZ_SECONDS (20) seconds (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Unformatted code fails the run before anything is built.
[ "${SKIP_FORMAT_CHECK:-0}" = 1 ] || bash scripts/check-format.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Paths relative to the checkout, so clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$PWD"
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTICKET_SANITIZE=ON
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

  # The fuzz targets, briefly, from their seed corpora, so that a regression there shows.
  bash scripts/fuzz.sh
fi
