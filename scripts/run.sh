#!/usr/bin/env bash
# Builds the program and runs it against the bundled backend simulator and printer simulator.
# The site file is written next to the program; the simulator's own CA is trusted through
# SSL_CERT_FILE. Users of the simulator: 1001 / 1234 (first site), 2001 / 2468 and 2002 / 1111
# (second site), see tests/support.
#
#   bash scripts/run.sh [first | second] [--printer-status HEX]
#
# first (the default) writes the first site's yunkan.ini, second the second site's tea.ini; the
# other site's file is removed, since the program takes the first site's whenever it is there.
# --printer-status makes the printer simulator answer every status request with that byte (for
# example 1A, cover open) and take the bytes as fast as they come: at the pace of a 9600-baud line
# a short receipt's answer would come after the program has stopped waiting for it.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: bash scripts/run.sh [first | second] [--printer-status HEX]" >&2
  exit 2
}
site=first
printer_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    first | 1) site=first ;;
    second | 2) site=second ;;
    --printer-status)
      [ $# -ge 2 ] && [[ "$2" =~ ^[0-9A-Fa-f]{1,2}$ ]] || usage
      printer_args=(--status "$2" --baud 0)
      shift
      ;;
    *) usage ;;
  esac
  shift
done
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target ticket-counter backend_sim printer_sim

run_dir=build/demo
mkdir -p "$run_dir/dosdevices"
cp build/ticket-counter build/ticket-browser.so "$run_dir/"
rm -f "$run_dir/yunkan.ini" "$run_dir/tea.ini" "$run_dir/port" "$run_dir/ca.pem"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

build/tools/backend_sim --port 0 --db "$run_dir/backend.sqlite" --ca-out "$run_dir/ca.pem" \
  --ready-file "$run_dir/port" >"$run_dir/backend.log" 2>&1 &
pids+=($!)
if [ -x build/tools/printer_sim ]; then
  build/tools/printer_sim --link "$run_dir/dosdevices/com1" "${printer_args[@]}" >"$run_dir/printer.log" 2>&1 &
  pids+=($!)
fi
for _ in $(seq 1 100); do [ -s "$run_dir/port" ] && break; sleep 0.1; done
[ -s "$run_dir/port" ] || { echo "The backend simulator did not start; see $run_dir/backend.log"; exit 1; }
port=$(cat "$run_dir/port")

if [ "$site" = first ]; then
  printf '[SQLCA]\r\nPLACEID=71\r\nPort=1\r\nSERVER=127.0.0.1:%s\r\nDB=movrel\r\nDebug=0\r\n' "$port" >"$run_dir/yunkan.ini"
  login_hint="Log in as 1001 with password 1234."
else
  printf '[SQLCA]\r\nPLACEID=7C\r\nPort=1\r\nSERVER=127.0.0.1:%s\r\nDB=vuq\r\nDebug=0\r\n' "$port" >"$run_dir/tea.ini"
  login_hint="Log in as 2001 with password 2468, or as 2002 with password 1111."
fi
echo "Backend simulator on https://127.0.0.1:$port (log: $run_dir/backend.log); receipts: $run_dir/printer.log"
if [ ${#printer_args[@]} -gt 0 ]; then
  echo "The printer simulator answers every status request with ${printer_args[1]}."
fi
echo "$login_hint The demo ends when the login dialog is left (its 離開 button or Esc), or with Ctrl-C here."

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
