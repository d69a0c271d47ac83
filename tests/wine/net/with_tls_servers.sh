#!/usr/bin/env bash
# Runs a test program against openssl s_server on loopback, with certificates made now by
# MAKE_CERTIFICATES (tests/servers/certificates.sh), one CA for all: each "@NAME@" in the
# program's arguments becomes a server's port, "@CERTS@" the certificates' folder. The servers (each answering GET with its
# status page, -www):
#   SNI      self-signed for another name, or for SNI "localhost" the CA's localhost leaf
#   IP       the CA's leaf with an IP SAN for 127.0.0.1 only
#   EXPIRED  the CA's localhost leaf, expired
#   OTHER    the CA's leaf for another name
#   OLD      the CA's localhost leaf, TLS 1.1 only
# with_tls_servers.sh MAKE_CERTIFICATES -- program [arguments]
set -euo pipefail
[ $# -ge 3 ] && [ "$2" = "--" ] || { echo "usage: $0 MAKE_CERTIFICATES -- program [arguments]" >&2; exit 2; }
make_certificates=$1
shift 2
work=$(mktemp -d /tmp/shotfeed-tls-XXXXXX)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT
# LEAF kind, then the name the test program knows it by.
for leaf in localhost:localhost ip:ip wrong-name:other expired:expired self-signed-wrong-name:self; do
  "$make_certificates" "$work" "${leaf%%:*}" "${leaf#*:}"
done

declare -A ports
# NAME, then s_server's options. Each takes a free port and says which; each ends by
# itself after its lifetime, should this script be killed before it stops them.
serve() {
  local name=$1
  shift
  (cd "$work" && exec timeout 600 openssl s_server -www -accept 127.0.0.1:0 "$@" \
    >"$work/$name.log" 2>&1 </dev/null) &
  pids+=($!)
  for _ in $(seq 100); do
    ports[$name]=$(sed -n 's/^ACCEPT 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/$name.log")
    [ -n "${ports[$name]}" ] && return 0
    sleep 0.05
  done
  echo "s_server $name did not start:" >&2
  cat "$work/$name.log" >&2
  exit 1
}
serve SNI -cert self.pem -key self.key -servername localhost -cert2 localhost.pem -key2 localhost.key
serve IP -cert ip.pem -key ip.key
serve EXPIRED -cert expired.pem -key expired.key
serve OTHER -cert other.pem -key other.key
serve OLD -cert localhost.pem -key localhost.key -tls1_1 -cipher DEFAULT@SECLEVEL=0

args=()
for arg in "$@"; do
  arg=${arg//@CERTS@/$work}
  for name in "${!ports[@]}"; do arg=${arg//@$name@/${ports[$name]}}; done
  args+=("$arg")
done
"${args[@]}"
