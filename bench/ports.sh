# Sourced by the benchmark scripts.
# free_port: prints a port of 127.0.0.1 nobody listens on (IPv4 listeners in /proc/net/tcp,
# state 0A); fails after 100 tries.
free_port() {
  local p hex
  for _ in $(seq 100); do
    p=$((20000 + RANDOM % 40000))
    hex=$(printf '%04X' "$p")
    grep -q ":$hex 00000000:0000 0A" /proc/net/tcp || { echo "$p"; return 0; }
  done
  return 1
}
