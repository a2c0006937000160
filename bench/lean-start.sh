#!/usr/bin/env bash
# The program's start beside a minimal Qt 6 Widgets program (a dialog with a Chinese label and an
# edit, built here): start-up to the visible login dialog, and resident memory at the login dialog
# and with the sales window open, in one interleaved run under Xvfb. Prints the medians and the
# ratios against the minimal program. Needs a built tree (build/); usage:
#   bash bench/lean-start.sh [runs]        (default 7; DISPLAY_NUMBER picks the Xvfb display)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
for tool in Xvfb xdotool /usr/bin/time g++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install xvfb xdotool time g++ pkg-config)"; exit 1; }
done
[ -x build/ticket-counter ] && [ -x build/tools/backend_sim ] || {
  echo "needs a built tree: cmake --build build --target ticket-counter backend_sim"
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The minimal program to compare with.
cat >"$work/minimal.cpp" <<'EOF'
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("登入");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("請輸入售票員代號"));
    layout->addWidget(new QLineEdit);
    dialog.show();
    return app.exec();
}
EOF
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -o "$work/minimal" "$work/minimal.cpp" $(pkg-config --cflags --libs Qt6Widgets)

# The program in a folder of its own, against the backend simulator.
mkdir -p "$work/program"
cp build/ticket-counter "$work/program/"
build/tools/backend_sim --port 0 --db "$work/backend.sqlite" --ca-out "$work/ca.pem" \
  --ready-file "$work/port" >"$work/backend.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the backend simulator did not start"; exit 1; }
printf '[SQLCA]\r\nPLACEID=71\r\nPort=1\r\nSERVER=127.0.0.1:%s\r\nDB=movrel\r\n' "$(cat "$work/port")" \
  >"$work/program/yunkan.ini"

display=:${DISPLAY_NUMBER:-$((90 + RANDOM % 9))}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display QT_QPA_PLATFORM=xcb SSL_CERT_FILE="$work/ca.pem"
unset QTWEBENGINE_CHROMIUM_FLAGS
for _ in $(seq 1 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done

now_ms() { echo $(($(date +%s%N) / 1000000)); }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# Waits (bounded) until the process has a visible window; prints its ids.
visible_windows() {
  local pid=$1 deadline=$(($(now_ms) + 20000))
  while [ "$(now_ms)" -lt "$deadline" ]; do
    if ids=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null) && [ -n "$ids" ]; then
      echo "$ids"
      return 0
    fi
    sleep 0.005
  done
  return 1
}
# Starts a command under /usr/bin/time; sets started (ms), timer (time's pid) and pid (the program).
launch() {
  local report=$1
  shift
  started=$(now_ms)
  /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1 &
  timer=$!
  pid=""
  for _ in $(seq 1 2000); do
    pid=$(pgrep -P "$timer" || true)
    [ -n "$pid" ] && break
    sleep 0.001
  done
  [ -n "$pid" ] || { echo "could not start $*"; exit 1; }
}
finish() {
  kill "$pid" 2>/dev/null || true
  wait "$timer" 2>/dev/null || true
}
peak_kb() { awk -F': ' '/Maximum resident set size/ {print $2}' "$1"; }
settle=1.5 # seconds after a window shows before its memory is read

min_start=() min_rss=() min_peak=() prog_start=() prog_rss=() prog_sales_rss=() prog_peak=()
for run in $(seq "$runs"); do
  launch "$work/minimal.time" "$work/minimal"
  visible_windows "$pid" >/dev/null || { echo "the minimal dialog did not show"; exit 1; }
  min_start+=($(($(now_ms) - started)))
  sleep "$settle"
  min_rss+=("$(rss_kb "$pid")")
  finish
  min_peak+=("$(peak_kb "$work/minimal.time")")

  launch "$work/program.time" "$work/program/ticket-counter"
  login=$(visible_windows "$pid") || { echo "the login dialog did not show"; exit 1; }
  prog_start+=($(($(now_ms) - started)))
  sleep "$settle"
  prog_rss+=("$(rss_kb "$pid")")
  # Log in as the demo cashier and wait for the sales window.
  xdotool type --delay 20 1001
  xdotool key Tab
  xdotool type --delay 20 1234
  xdotool key Return
  deadline=$(($(now_ms) + 20000))
  until windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null) && [ -n "$windows" ] &&
    ! grep -qx "$login" <<<"$windows"; do
    [ "$(now_ms)" -lt "$deadline" ] || { echo "the sales window did not show"; exit 1; }
    sleep 0.01
  done
  sleep "$settle"
  prog_sales_rss+=("$(rss_kb "$pid")")
  if grep -q "libQt6WebEngine" "/proc/$pid/maps"; then echo "run $run: the browser engine is mapped"; fi
  finish
  prog_peak+=("$(peak_kb "$work/program.time")")
  echo "run $run: start-up ${min_start[-1]} / ${prog_start[-1]} ms; login dialog ${min_rss[-1]} / ${prog_rss[-1]} kB;" \
    "sales window ${prog_sales_rss[-1]} kB"
done

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
m_start=$(median "${min_start[@]}") p_start=$(median "${prog_start[@]}")
m_rss=$(median "${min_rss[@]}") p_rss=$(median "${prog_rss[@]}") p_sales=$(median "${prog_sales_rss[@]}")
echo
echo "medians of $runs interleaved runs (minimal program / this program):"
echo "  start-up to the visible dialog: $m_start ms / $p_start ms"
echo "  resident memory at the dialog:  $m_rss kB / $p_rss kB (peak $(median "${min_peak[@]}") / $(median "${prog_peak[@]}") kB)"
echo "  with the sales window open:     $p_sales kB"
echo "start-up ratio: $(ratio "$p_start" "$m_start") (goal at most 1.2)"
echo "memory ratio at the login dialog: $(ratio "$p_rss" "$m_rss"), with the sales window open: $(ratio "$p_sales" "$m_rss") (goal at most 1.5)"
