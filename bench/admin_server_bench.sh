#!/usr/bin/env bash
# The administration server against lighttpd in one run: the same 2 KB page behind plain-password
# Basic authentication, one connection per request, 32 in flight, measured by our own load
# client (web_load, raw per-request latencies). Both servers run pinned to CPU 0, the client to
# CPU 1. Two interleaved rounds (ours, lighttpd, ours, lighttpd); each figure is reported per run
# and as the better of the two, then as ratios to lighttpd with their targets.
#
#   bench/admin_server_bench.sh [bin-folder] [requests]
#
# Without a bin folder it builds tarsel_admin_server and web_load in build/bench (Release, no
# sanitizers, no tests). lighttpd (Debian's package) is installed with apt-get when missing.
# Exits non-zero only when a server could not be started.
set -u

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
bin=${1:-}
requests=${2:-100000}
connections=32
warmup=5000
user=ruvok
password='bench-Pw_2k'

say() { printf '%s\n' "$*"; }
fail() {
  printf 'admin_server_bench: %s\n' "$*" >&2
  exit 1
}

if [ -z "$bin" ]; then
  build=$source_dir/build/bench
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARSEL_SANITIZE=OFF \
    -DTARSEL_TESTS=OFF >/dev/null || fail "cannot configure $build"
  cmake --build "$build" -j"$(nproc)" --target tarsel_admin_server web_load >/dev/null ||
    fail "cannot build tarsel_admin_server and web_load in $build"
  bin=$build/bin
fi
for program in tarsel_admin_server web_load; do
  [ -x "$bin/$program" ] || fail "no $bin/$program (build it, or give the bin folder)"
done

lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
if [ ! -x "$lighttpd" ]; then
  say "installing lighttpd ..."
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y lighttpd >/dev/null 2>&1; then
    apt-get update >/dev/null 2>&1
    apt-get install -y lighttpd >/dev/null 2>&1 || fail "cannot install lighttpd"
  fi
  lighttpd=$(command -v lighttpd || echo /usr/sbin/lighttpd)
  [ -x "$lighttpd" ] || fail "lighttpd is not there after installing it"
fi

# CPU pinning: servers on CPU 0, the client on CPU 1 (the client alone when there is one CPU).
server_cpu=()
client_cpu=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then
  server_cpu=(taskset -c 0)
  client_cpu=(taskset -c 1)
  pinning="servers on CPU 0, client on CPU 1"
else
  pinning="not pinned (no taskset or one CPU)"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/admin-bench.XXXXXX")
ours_pid=
lighttpd_pid=
cleanup() {
  for pid in $ours_pid $lighttpd_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck source=bench/ports.sh
source "$here/ports.sh"

# The page: exactly 2048 bytes of HTML-ish text, the same file for both servers.
mkdir -p "$work/www" "$work/machine"
yes '<p>Tarsel administration site: a static page of the load benchmark.</p>' |
  head -c 2040 >"$work/www/page.htm"
printf '</html>\n' >>"$work/www/page.htm"
printf '%s:%s\n' "$user" "$password" >"$work/users"

lighttpd_port=$(free_port) || fail "no free port for lighttpd"
cat >"$work/lighttpd.conf" <<EOF
server.document-root = "$work/www"
server.bind = "127.0.0.1"
server.port = $lighttpd_port
server.max-worker = 0
server.errorlog = "$work/lighttpd.err"
server.modules = ( "mod_auth", "mod_authn_file" )
auth.backend = "plain"
auth.backend.plain.userfile = "$work/users"
auth.require = ( "/" => ( "method" => "basic", "realm" => "Wireless Access Point",
                          "require" => "user=$user" ) )
mimetype.assign = ( ".htm" => "text/html" )
EOF

# Our server: port 0, its port from its "listening on" line.
"${server_cpu[@]}" env TARSEL_MACHINE="$work/machine" QT_QPA_PLATFORM=offscreen \
  "$bin/tarsel_admin_server" --root "$work/www" --port 0 --password "$password" \
  >"$work/ours.out" 2>"$work/ours.err" &
ours_pid=$!
"${server_cpu[@]}" "$lighttpd" -D -f "$work/lighttpd.conf" >"$work/lighttpd.out" 2>&1 &
lighttpd_pid=$!

ours_port=
for _ in $(seq 200); do
  ours_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/ours.out")
  [ -n "$ours_port" ] && break
  kill -0 "$ours_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$ours_port" ] ||
  fail "tarsel_admin_server did not start: $(cat "$work/ours.out" "$work/ours.err")"
lighttpd_up=
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$lighttpd_port") 2>/dev/null; then
    lighttpd_up=1
    break
  fi
  kill -0 "$lighttpd_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$lighttpd_up" ] ||
  fail "lighttpd did not start: $(cat "$work/lighttpd.out" "$work/lighttpd.err" 2>/dev/null)"

# Both must answer the benchmark's request with 200 and the page before the runs.
for check in "tarsel_admin_server $ours_port" "lighttpd $lighttpd_port"; do
  set -- $check
  answer=$("$bin/web_load" --port "$2" --password "$password" --connections 1 --requests 4 \
    --timeout-ms 5000 | grep '^result ')
  case "$answer" in
    *" errors=0 "*) ;;
    *) fail "$1 does not answer GET /page.htm with 200: ${answer:-no result}" ;;
  esac
done

rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status" 2>/dev/null; }
# The process's CPU time (user + system) in clock ticks; fields 14 and 15 after the name.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | awk '{ print $12 + $13 }'; }
ticks_per_second=$(getconf CLK_TCK 2>/dev/null || echo 100)
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<" $1"; }

declare -A first_rss round1_rss peak_rss last_rss best_rps best_p50 best_p99 best_cpu total_errors
for s in ours lighttpd; do
  peak_rss[$s]=0
  best_rps[$s]=0
  best_p50[$s]=
  best_p99[$s]=
  best_cpu[$s]=
  total_errors[$s]=0
done

# One measured run against server $1 (name), pid $2, port $3, round $4.
run() {
  local name=$1 pid=$2 port=$3 round=$4 out client rss start peak line cpu0 cpu_us
  start=$(rss_kb "$pid")
  cpu0=$(cpu_ticks "$pid")
  [ -n "${first_rss[$name]:-}" ] || first_rss[$name]=$start
  out=$work/client-$name-$round.out
  "${client_cpu[@]}" "$bin/web_load" --host 127.0.0.1 --port "$port" --path /page.htm \
    --user "$user" --password "$password" --connections "$connections" \
    --requests "$requests" --warmup "$warmup" >"$out" 2>&1 &
  client=$!
  peak=$start
  while kill -0 "$client" 2>/dev/null; do
    rss=$(rss_kb "$pid")
    [ -n "$rss" ] && [ "$rss" -gt "$peak" ] && peak=$rss
    sleep 0.2
  done
  wait "$client"
  # Server CPU per request (warm-up included): steadier than requests/s on a busy machine.
  cpu_us=$(awk -v t="$(($(cpu_ticks "$pid") - cpu0))" -v hz="$ticks_per_second" \
    -v n="$((requests + warmup))" 'BEGIN { printf "%.1f", t * 1e6 / hz / n }')
  rss=$(rss_kb "$pid")
  last_rss[$name]=$rss
  [ "$round" = 1 ] && round1_rss[$name]=$rss
  [ "$peak" -gt "${peak_rss[$name]}" ] && peak_rss[$name]=$peak
  line=$(grep '^result ' "$out")
  if [ -z "$line" ]; then
    say "run $round $name: no result ($(tr '\n' ' ' <"$out"))"
    total_errors[$name]=$((total_errors[$name] + requests))
    return
  fi
  local rps p50 p99 errors
  rps=$(field "$line" rps)
  p50=$(field "$line" p50_ms)
  p99=$(field "$line" p99_ms)
  errors=$(field "$line" errors)
  printf 'run %d %-9s rps=%-6s p50_ms=%-6s p90_ms=%-6s p99_ms=%-6s max_ms=%-7s errors=%s cpu_us/req=%s rss_kb start=%s peak=%s end=%s\n' \
    "$round" "$name" "$rps" "$p50" "$(field "$line" p90_ms)" "$p99" "$(field "$line" max_ms)" \
    "$errors" "$cpu_us" "$start" "$peak" "$rss"
  total_errors[$name]=$((total_errors[$name] + errors))
  if [ -z "${best_cpu[$name]}" ] ||
    awk -v a="$cpu_us" -v b="${best_cpu[$name]}" 'BEGIN { exit !(a < b) }'; then
    best_cpu[$name]=$cpu_us
  fi
  awk -v a="$rps" -v b="${best_rps[$name]}" 'BEGIN { exit !(a > b) }' && best_rps[$name]=$rps
  if [ -z "${best_p50[$name]}" ] ||
    awk -v a="$p50" -v b="${best_p50[$name]}" 'BEGIN { exit !(a < b) }'; then
    best_p50[$name]=$p50
  fi
  if [ -z "${best_p99[$name]}" ] ||
    awk -v a="$p99" -v b="${best_p99[$name]}" 'BEGIN { exit !(a < b) }'; then
    best_p99[$name]=$p99
  fi
}

say "admin server benchmark: GET /page.htm (2048 bytes) with Basic authentication, one connection"
say "per request, $connections in flight, $requests requests per run after $warmup warm-up requests;"
say "$pinning; tarsel_admin_server from $bin, $("$lighttpd" -v 2>/dev/null | head -1)"
for round in 1 2; do
  run ours "$ours_pid" "$ours_port" "$round"
  run lighttpd "$lighttpd_pid" "$lighttpd_port" "$round"
done

growth() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.1f", (b - a) * 100 / a; else print "n/a" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
for s in ours lighttpd; do
  printf 'best %-9s rps=%s p50_ms=%s p99_ms=%s cpu_us/req=%s errors=%s (all runs); rss_kb first=%s peak=%s last=%s (growth %s %%)\n' \
    "$s" "${best_rps[$s]}" "${best_p50[$s]}" "${best_p99[$s]}" "${best_cpu[$s]}" "${total_errors[$s]}" \
    "${first_rss[$s]:-0}" "${peak_rss[$s]}" "${last_rss[$s]:-0}" \
    "$(growth "${first_rss[$s]:-0}" "${last_rss[$s]:-0}")"
done
say "ratio rps ours/lighttpd = $(ratio "${best_rps[ours]}" "${best_rps[lighttpd]}") (target >= 0.60)"
say "ratio p99 ours/lighttpd = $(ratio "${best_p99[ours]}" "${best_p99[lighttpd]}") (target <= 1.50)"
say "ratio cpu per request ours/lighttpd = $(ratio "${best_cpu[ours]}" "${best_cpu[lighttpd]}") (for the record: server CPU time per request)"
say "errors ours = ${total_errors[ours]} (target 0), lighttpd = ${total_errors[lighttpd]}"
say "rss growth ours = $(growth "${first_rss[ours]:-0}" "${last_rss[ours]:-0}") % from the first run's start to the last run's end, $(growth "${round1_rss[ours]:-0}" "${last_rss[ours]:-0}") % after the first run (target flat, a few per cent)"
kill -0 "$ours_pid" 2>/dev/null || say "tarsel_admin_server is no longer running: $(cat "$work/ours.err")"
exit 0
