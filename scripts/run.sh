#!/usr/bin/env bash
# Builds the program and runs it against the bundled backend simulator and printer simulator.
# The site file is written next to the program; the simulator's own CA is trusted through
# SSL_CERT_FILE. Users of the simulator: 1001 / 1234 (first site), see tests/support.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target ticket-counter backend_sim printer_sim

run_dir=build/demo
mkdir -p "$run_dir/dosdevices"
cp build/ticket-counter build/ticket-browser.so "$run_dir/"
rm -f "$run_dir/tea.ini" "$run_dir/port" "$run_dir/ca.pem"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

build/tools/backend_sim --port 0 --db "$run_dir/backend.sqlite" --ca-out "$run_dir/ca.pem" \
  --ready-file "$run_dir/port" >"$run_dir/backend.log" 2>&1 &
pids+=($!)
if [ -x build/tools/printer_sim ]; then
  build/tools/printer_sim --link "$run_dir/dosdevices/com1" >"$run_dir/printer.log" 2>&1 &
  pids+=($!)
fi
for _ in $(seq 1 100); do [ -s "$run_dir/port" ] && break; sleep 0.1; done
[ -s "$run_dir/port" ] || { echo "The backend simulator did not start; see $run_dir/backend.log"; exit 1; }
port=$(cat "$run_dir/port")

printf '[SQLCA]\r\nPLACEID=71\r\nPort=1\r\nSERVER=127.0.0.1:%s\r\nDB=movrel\r\nDebug=0\r\n' "$port" >"$run_dir/yunkan.ini"
echo "Backend simulator on https://127.0.0.1:$port (log: $run_dir/backend.log); receipts: $run_dir/printer.log"
echo "Log in as 1001 with password 1234."

export SSL_CERT_FILE="$PWD/$run_dir/ca.pem"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$run_dir"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the program under Xvfb (nothing will be visible on this screen)."
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" ./ticket-counter
else
  ./ticket-counter
fi
