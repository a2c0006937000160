#!/usr/bin/env bash
# Runs the tests that meet real timing, the program on X servers (e2e.*) and the daily page in the
# browser engine (reports.F10*), again and again while the rest of the suite runs beside them as
# load: in the normal build and under the sanitizers, each time with every processor and with the
# tests and the program held to two of them (`taskset -c 0,1`, a small counter PC). A test that
# fails once in these runs is a fault to find, not noise. Not part of the test command.
#
#   bash scripts/repeat-tests.sh [ROUNDS]        (10 rounds by default)
#
# Builds what is missing first (scripts/test.sh installs the packages). Prints a count of the runs
# and of the failures of each test, keeps the output of every failed round in build-repeat/, and
# exits with 1 when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || {
  echo "usage: bash scripts/repeat-tests.sh [ROUNDS]" >&2
  exit 2
}
timed='^(e2e\.|reports\.F10)'
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
export CCACHE_BASEDIR="$PWD"
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" >/dev/null
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTICKET_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs" >/dev/null
# The test lists are read from the test programs at the first ctest after a build; two ctests that
# both read them at once can write a list with tests twice in it, so read them once here first.
ctest --test-dir build -N >/dev/null 2>&1
ctest --test-dir build-sanitize -N >/dev/null 2>&1

out=build-repeat
rm -rf "$out"
mkdir -p "$out"
failures="$out/failures"
: >"$failures"
runs=0
for build in build build-sanitize; do
  for processors in all 2; do
    pin=()
    [ "$processors" = all ] || pin=(taskset -c 0,1)
    for round in $(seq 1 "$rounds"); do
      tag="$build-$processors-$round"
      # The rest of the suite beside them, round after round, for as long as they run: in a process
      # group of its own, so that it ends with every test program it started and nothing else.
      setsid bash -c 'while :; do ctest --test-dir "$1" -E "$2" -j "$3" --output-on-failure >>"$4" 2>&1 || echo load >>"$5"; done' \
        load "$build" "$timed" "$jobs" "$out/load-$tag.log" "$out/load-failed-$tag" &
      load=$!
      if ! "${pin[@]}" ctest --test-dir "$build" -R "$timed" -j 4 --output-on-failure >"$out/$tag.log" 2>&1; then
        grep -E '^[[:space:]]*[0-9]+ - .* \(' "$out/$tag.log" |
          sed -E "s/^[[:space:]]*[0-9]+ - //; s/ \(.*//; s/^/$build $processors: /" >>"$failures" || true
      fi
      kill -- "-$load" 2>/dev/null || true
      wait "$load" 2>/dev/null || true
      if [ -e "$out/load-failed-$tag" ]; then
        grep -E '^[[:space:]]*[0-9]+ - .* \(' "$out/load-$tag.log" |
          sed -E "s/^[[:space:]]*[0-9]+ - //; s/ \(.*//; s/^/$build load: /" >>"$failures" || true
      fi
      runs=$((runs + 1))
      echo "$tag: $(grep -c . "$failures" || true) failures so far"
    done
  done
done
tests=$(ctest --test-dir build -N -R "$timed" | grep -c 'Test #')
echo "$runs rounds of $tests tests (normal and sanitizer builds, all processors and two)"
if [ -s "$failures" ]; then
  echo "Failed:"
  sort "$failures" | uniq -c | sort -rn
  exit 1
fi
echo "No failure."
