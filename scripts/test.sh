#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds everything and runs every test through
# ctest: the normal build, then the same suite under the address and undefined-behaviour sanitizers.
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

  # The fuzz targets (JSON parser, site file reader, receipt composer) built with clang and run
  # briefly from their seed corpora, so that a regression there shows; a longer run is the same
  # command with a larger FUZZ_SECONDS.
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTICKET_FUZZ=ON -DBUILD_TESTING=OFF
  cmake --build build-fuzz -j "$jobs" --target fuzz_json fuzz_ini fuzz_receipt
  for target in json ini receipt; do
    work="build-fuzz/corpus-$target"
    mkdir -p "$work"
    dict=()
    [ "$target" = ini ] || dict=(-dict=fuzz/json.dict)
    echo "Fuzzing $target for ${FUZZ_SECONDS:-20} s"
    log="build-fuzz/$target.log"
    if ! "build-fuzz/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" "${dict[@]}" -max_total_time="${FUZZ_SECONDS:-20}" \
      -timeout=10 -print_final_stats=1 -artifact_prefix="build-fuzz/$target-" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "fuzz_$target found a fault; its input is saved as build-fuzz/$target-*"
      exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units' "$log"
  done
fi
