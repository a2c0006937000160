#!/usr/bin/env bash
# Times the start-up to a mapped login dialog: the program started under Xvfb until its window
# is visible (xdotool waits for it), several runs, median reported. Needs a built tree.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
command -v xdotool >/dev/null || { echo "needs xdotool (apt-get install xdotool)"; exit 1; }
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cp build/ticket-counter "$work/"
printf '[SQLCA]\r\nPLACEID=71\r\nPort=1\r\nSERVER=127.0.0.1:9\r\n' >"$work/yunkan.ini"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$work/ticket-counter" >/dev/null 2>&1 &
  pid=$!
  # xdotool's own --sync polls only twice a second: poll finer here.
  until DISPLAY=$display xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start-up to a visible login dialog, ms: ${times[*]}"
echo "median: ${sorted[$((runs / 2))]} ms"
