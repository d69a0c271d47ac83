#!/usr/bin/env bash
# Runs one test program against a snapshot server of its own: starts the server on a free
# loopback port, waits for its "listening <port>" line, runs the program with each "@PORT@"
# in its arguments replaced by that port, then stops the server. Bounded in time.
#
# run_with_server.sh <snapshot_server> [server options] -- <program> [arguments]
set -euo pipefail
usage() { echo "usage: $0 <snapshot_server> [server options] -- <program> [arguments]" >&2; exit 2; }
[ $# -ge 3 ] || usage
server=$1
shift
server_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  server_args+=("$1")
  shift
done
[ "${1-}" = "--" ] || usage
shift
[ $# -gt 0 ] || usage
if [ ! -x "$server" ]; then
  echo "no snapshot server at $server (build the native tree first)" >&2
  exit 1
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The files exist before the server starts: the wait below may read them before the
# server's shell has opened them.
: >"$work/out"
: >"$work/err"
# --lifetime: the server ends by itself even if this script is killed hard.
"$server" --port 0 --lifetime 600 "${server_args[@]}" >"$work/out" 2>"$work/err" &
pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening \([0-9][0-9]*\)$/\1/p' "$work/out")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the snapshot server did not start:" >&2
  cat "$work/err" >&2
  exit 1
fi

args=()
for arg in "$@"; do args+=("${arg//@PORT@/$port}"); done
status=0
timeout --kill-after=10 240 "${args[@]}" || status=$?
if [ -s "$work/err" ]; then
  echo "snapshot server said:" >&2
  cat "$work/err" >&2
fi
exit $status
