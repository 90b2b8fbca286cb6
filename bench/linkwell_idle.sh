#!/usr/bin/env bash
# linkwell's idle cost while connected: CPU time and peak RSS over a period, against a bare Qt
# event loop in the same run, the driver requests (OIDs) per poll tick and, when strace is
# installed, every round trip to the simulated driver per tick (opens, closes, names, OIDs),
# counted afterwards so that tracing does not weigh on the CPU figure.
#
#   bench/linkwell_idle.sh [BIN_DIR] [SECONDS]     (defaults: build/bench/bin, 60)
#
# Build first:  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTARSEL_SANITIZE=OFF \
#                 -DTARSEL_TESTS=OFF && cmake --build build/bench -j
set -euo pipefail
bin=$(cd "${1:-build/bench/bin}" && pwd)
seconds=${2:-60}
export TARSEL_MACHINE=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen
trap '"$bin/wlansim" shutdown >/dev/null 2>&1 || true; kill $lw $base 2>/dev/null || true; rm -rf "$TARSEL_MACHINE"' EXIT

"$bin/wlreg" set 'HKLM\Software\Brevant\Linkwell' InstallDir REG_SZ "$bin/" >/dev/null
"$bin/linkwell" > "$TARSEL_MACHINE/linkwell.out" 2>&1 &
lw=$!
for _ in $(seq 1 300); do
  grep -q 'tip="Connected to' "$TARSEL_MACHINE/linkwell.out" 2>/dev/null && break
  sleep 0.1
done
grep -q 'tip="Connected to' "$TARSEL_MACHINE/linkwell.out" || { echo "linkwell did not connect"; exit 1; }
board=$("$bin/wlansim" boards | awk '$2 == "product" {print $1; exit}')
"$bin/wlansim" log --board "$((10#$board))" --clear >/dev/null

"$bin/qt_idle_baseline" "$((seconds + 5))" &
base=$!

cpu_ms() {  # utime + stime of a process in milliseconds
  awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) * 1000 / hz}' "/proc/$1/stat"
}
hwm_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

lw0=$(cpu_ms $lw); base0=$(cpu_ms $base)
sleep "$seconds"
lw1=$(cpu_ms $lw); base1=$(cpu_ms $base)
lwrss=$(hwm_kb $lw); baserss=$(hwm_kb $base)
requests=$("$bin/wlansim" log --board "$((10#$board))" | wc -l)

trips=""
if command -v strace >/dev/null 2>&1; then
  traced=$(( seconds < 20 ? seconds : 20 ))
  timeout -s INT "$traced" strace -f -qq -e trace=sendto -o "$TARSEL_MACHINE/sends" -p "$lw" \
    2>/dev/null || true
  trips=$(grep -c 'sendto(' "$TARSEL_MACHINE/sends" || true)
fi

awk -v s="$seconds" -v lc=$((lw1 - lw0)) -v bc=$((base1 - base0)) -v lr="$lwrss" \
    -v br="$baserss" -v rq="$requests" -v tr="$trips" -v ts="${traced:-0}" 'BEGIN {
  printf "period              %d s connected\n", s
  printf "CPU time            linkwell %d ms, baseline %d ms (%.2f%% vs %.2f%% of one core)\n", lc, bc, lc / (s * 10), bc / (s * 10)
  printf "peak RSS            linkwell %.1f MB, baseline %.1f MB, ratio %.2f\n", lr / 1024, br / 1024, lr / br
  printf "driver requests     %d in %d poll ticks: %.1f per tick\n", rq, s, rq / s
  if (tr != "") printf "driver round trips  %d in %d poll ticks: %.1f per tick\n", tr, ts, tr / ts
  printf "targets             requests per tick %.1f (target <= 10), peak RSS ratio %.2f (target <= 1.50), CPU %.2f%% of one core (target <= 1.00%%)\n", rq / s, lr / br, lc / (s * 10)
}'
