#!/usr/bin/env bash
# The administration site under load, as it ships: the built programs installed by scripts/install
# into a temporary machine root, wlansimd serving it, hubwell headless on a free port of
# 127.0.0.1 with the administration password changed through the site's own password form.
#
#   bench/admin_load.sh [bin-folder] [requests] [slow-clients]
#
# 1. Load: `requests` (100000) requests at 32 connections over bench/admin_load.mix (static files,
#    the generated QR picture, tag-expanded pages and forms that save the same values again, so
#    every one of them really sends its driver requests), each checked for its status, a body
#    of its announced length and, for the forms, "Settings saved.". hubwell's VmRSS is read
#    after a warm-up, every 0.5 s during the run and after it.
# 2. Slow clients: `slow-clients` (500) connections that stay idle, then as many that trickle an
#    endless header a byte at a time, while 8 connections keep making the same mix of requests
#    (5000 per mode); their errors and latencies, what happened to the slow connections, and
#    hubwell's VmRSS and open descriptors.
#
# Without a bin folder it builds the programs and web_load in build/bench (Release, no
# sanitizers, no tests). Exits non-zero when hubwell could not be started or a run had errors.
set -u

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
bin=${1:-}
requests=${2:-100000}
slow=${3:-500}
connections=32
warmup=$((requests < 5000 ? requests : 5000))
slow_connections=8
slow_requests=5000
password='Load-Pw_7'

say() { printf '%s\n' "$*"; }
fail() {
  printf 'admin_load: %s\n' "$*" >&2
  exit 1
}

programs=(hubwell linkwell Linkwell_Auth wlansimd wlansim wlreg netsh web_load)
if [ -z "$bin" ]; then
  build=$source_dir/build/bench
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARSEL_SANITIZE=OFF \
    -DTARSEL_TESTS=OFF >/dev/null || fail "cannot configure $build"
  cmake --build "$build" -j"$(nproc)" --target "${programs[@]}" >/dev/null ||
    fail "cannot build the programs in $build"
  bin=$build/bin
fi
bin=$(cd "$bin" && pwd) || fail "no bin folder $1"
for program in "${programs[@]}"; do
  [ -x "$bin/$program" ] || fail "no $bin/$program (build it, or give the bin folder)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/admin-load.XXXXXX")
root=$work/machine
hubwell_pid=
cleanup() {
  if [ -n "$hubwell_pid" ] && kill -0 "$hubwell_pid" 2>/dev/null; then
    kill "$hubwell_pid" 2>/dev/null
    for _ in $(seq 300); do
      kill -0 "$hubwell_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$hubwell_pid" 2>/dev/null
  fi
  [ -x "$root/programs/bin/wlansim" ] &&
    TARSEL_MACHINE=$root "$root/programs/bin/wlansim" shutdown >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=bench/ports.sh
source "$here/ports.sh"

# As ./run does: install, start the simulator, start the program.
export TARSEL_MACHINE=$root QT_QPA_PLATFORM=offscreen
"$source_dir/scripts/install" "$bin" "$root" >/dev/null || fail "scripts/install failed"
"$root/programs/bin/wlansimd" --detach --machine "$root" >/dev/null || fail "wlansimd did not start"
port=$(free_port) || fail "no free port"
"$root/programs/hubwell/hubwell" --port "$port" >"$work/hubwell.out" 2>"$work/hubwell.err" &
hubwell_pid=$!
for _ in $(seq 600); do
  grep -q 'administration site on' "$work/hubwell.out" && break
  kill -0 "$hubwell_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "administration site on http://127.0.0.1:$port/" "$work/hubwell.out" ||
  fail "hubwell did not start: $(cat "$work/hubwell.out" "$work/hubwell.err")"

load=("$bin/web_load" --host 127.0.0.1 --port "$port")
# The password a user sets on the password page (from the default one), then only it works.
changed=$("${load[@]}" --password ruvok --connections 1 --requests 1 \
  --request "1 POST /password.asp body=oPwd=ruvok&nPwd=$password expect=Password+changed." |
  grep '^result ')
case "$changed" in *" errors=0 "*) ;; *) fail "the password form did not change it: $changed" ;; esac
for check in "ruvok 401" "$password 200"; do
  set -- $check
  answer=$("${load[@]}" --password "$1" --connections 1 --requests 1 \
    --request "1 GET /index.asp status=$2" | grep '^result ')
  case "$answer" in *" errors=0 "*) ;; *) fail "/index.asp with password $1 is not $2: $answer" ;; esac
done

rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$hubwell_pid/status" 2>/dev/null; }
fds() { ls "/proc/$hubwell_pid/fd" 2>/dev/null | wc -l; }
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<" $1"; }
mix=$here/admin_load.mix
status=0

# Runs web_load with the given arguments in the background while sampling hubwell's VmRSS and
# descriptors every 0.5 s; sets out_file, rss_peak, fds_peak.
sampled() {
  out_file=$work/run-$1.out
  shift
  "${load[@]}" --password "$password" --mix "$mix" "$@" >"$out_file" 2>&1 &
  local client=$! rss n ticks=0
  rss_peak=$(rss_kb)
  fds_peak=$(fds)
  rss_series=$rss_peak
  while kill -0 "$client" 2>/dev/null; do
    rss=$(rss_kb)
    n=$(fds)
    [ -n "$rss" ] && [ "$rss" -gt "$rss_peak" ] && rss_peak=$rss
    [ "$n" -gt "$fds_peak" ] && fds_peak=$n
    # Every 30 s into the series that shows whether it levels off.
    ticks=$((ticks + 1))
    [ $((ticks % 60)) = 0 ] && rss_series="$rss_series $rss"
    sleep 0.5
  done
  wait "$client"
  rss_series="$rss_series $(rss_kb)"
}

say "admin load: hubwell $(sed -n 's/^FileVersion=//p' "$root/programs/hubwell/hubwell.vinfo") on 127.0.0.1:$port (installed in $root), mix $mix"
say "$(grep -vc '^\(#.*\)\?$' "$mix") request kinds; Basic authentication with the password set on /password.asp"

# ---- 1. load ----
"${load[@]}" --password "$password" --mix "$mix" --connections "$connections" \
  --requests "$warmup" >"$work/warmup.out" 2>&1
warm=$(grep '^result ' "$work/warmup.out")
rss_before=$(rss_kb)
fds_before=$(fds)
sampled load --connections "$connections" --requests "$requests" --latencies "$work/latencies"
rss_after=$(rss_kb)
fds_after=$(fds)
sed -n '/^line /p' "$out_file"
line=$(grep '^result ' "$out_file")
[ -n "$line" ] || fail "load run: no result: $(cat "$out_file")"
say "warm-up: $warm"
say "load: $(grep -v '^line \|^result ' "$out_file")"
say "load: $line"
say "load: hubwell VmRSS kB after warm-up=$rss_before peak=$rss_peak after=$rss_after (growth $(awk -v a="$rss_before" -v b="$rss_after" 'BEGIN { printf "%.1f", (b - a) * 100 / a }') %); descriptors before=$fds_before peak=$fds_peak after=$fds_after"
say "load: hubwell VmRSS kB every 30 s: $rss_series"
[ "$(field "$line" errors)" = 0 ] || status=1

# ---- 2. slow clients ----
if [ "$slow" -gt 0 ]; then
  for mode in idle trickle; do
    rss_start=$(rss_kb)
    sampled "slow-$mode" --connections "$slow_connections" --requests "$slow_requests" \
      --slow "$slow" --slow-mode "$mode" --slow-settle-ms 3000
    line=$(grep '^result ' "$out_file")
    [ -n "$line" ] || fail "slow run ($mode): no result: $(cat "$out_file")"
    say "slow $mode: $(grep '^slow ' "$out_file")"
    say "slow $mode: $(grep ' requests in ' "$out_file")"
    say "slow $mode: $line"
    say "slow $mode: hubwell VmRSS kB start=$rss_start peak=$rss_peak end=$(rss_kb); descriptors peak=$fds_peak end=$(fds)"
    [ "$(field "$line" errors)" = 0 ] || status=1
  done
fi

kill -0 "$hubwell_pid" 2>/dev/null || fail "hubwell is no longer running: $(cat "$work/hubwell.err")"
exit $status
