#!/usr/bin/env bash
# Builds the fuzz targets (JSON parser, site file reader, receipt composer) with clang in
# build-fuzz/ and runs each from its seed corpus and what earlier runs found, for FUZZ_SECONDS
# seconds (20 by default): the test command runs them briefly, a longer hunt is
#
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh
#
# A fault's input is kept as build-fuzz/TARGET-crash-* (or -timeout-, -leak-) and the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
seconds=${FUZZ_SECONDS:-20}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTICKET_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build build-fuzz -j "$(nproc)" --target fuzz_json fuzz_ini fuzz_receipt
for target in json ini receipt; do
  work="build-fuzz/corpus-$target"
  mkdir -p "$work"
  dict=()
  [ "$target" = ini ] || dict=(-dict=fuzz/json.dict)
  echo "Fuzzing $target for $seconds s"
  log="build-fuzz/$target.log"
  if ! "build-fuzz/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" "${dict[@]}" -max_total_time="$seconds" \
    -timeout=10 -print_final_stats=1 -artifact_prefix="build-fuzz/$target-" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target found a fault; its input is saved as build-fuzz/$target-*"
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units' "$log"
done
