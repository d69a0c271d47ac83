#!/usr/bin/env bash
# Runs one test program against a server of its own, on loopback: starts the server, runs
# the program with each "@PORT@" in its arguments replaced by the server's port, each
# "@LOG@" by the path of its log, then stops the server. Bounded in time. With the
# certificates of a camera server's --tls, each "@TLS@" is their folder, and each
# "@LEAF_SHA256@" and "@CA_SHA256@" the fingerprint of the server's and of the CA's.
#
# run_with_server.sh snapshot SERVER [server options] -- program [arguments]
#     SERVER is the native snapshot server of the build (tools/snapshot_server); @LOG@ is
#     what it wrote to standard error
# run_with_server.sh KIND [server options] -- program [arguments]
#     KIND is a camera server of camera_server.sh beside this file; @LOG@ is its access log
#     (ffmpeg's log for ffmpeg-mjpeg)
# run_with_server.sh certificates LEAF -- program [arguments]
#     no server: the certificates of certificates.sh beside this file (a CA and LEAF), @TLS@
#     being their folder
set -euo pipefail
usage() {
  echo "usage: $0 {snapshot SERVER|certificates LEAF|KIND} [server options] -- program [arguments]" >&2
  exit 2
}
[ $# -ge 3 ] || usage
here=$(cd "$(dirname "$0")" && pwd)
kind=$1
shift
if [ "$kind" = snapshot ]; then
  snapshot_server=$1
  shift
  [ -x "$snapshot_server" ] || { echo "no snapshot server at $snapshot_server (build the native tree first)" >&2; exit 1; }
fi
server_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  server_args+=("$1")
  shift
done
[ "${1-}" = "--" ] || usage
shift
[ $# -gt 0 ] || usage

case $kind in
  snapshot) log_name=err error_name=err ;;
  certificates) log_name=tls/openssl.log error_name=tls/openssl.log ;;
  ffmpeg-mjpeg) log_name=ffmpeg.log error_name=ffmpeg.log ;;
  *) log_name=access.log error_name=error.log ;;
esac

# Under /tmp, whatever TMPDIR says: the log's path reaches Wine programs, which read it as a
# Unix path, and the servers' configuration files; it must hold no blank.
work=$(mktemp -d /tmp/shotfeed-server-XXXXXX)
pid=
started=0
stop_server() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
  fi
  if [ "$started" = 1 ]; then "$here/camera_server.sh" stop "$work" || true; fi
  started=0
}
trap 'stop_server; rm -rf "$work"' EXIT

if [ "$kind" = certificates ]; then
  [ ${#server_args[@]} = 1 ] || usage
  mkdir "$work/tls"
  "$here/certificates.sh" "$work/tls" "${server_args[0]}" || exit 1
  port=0
elif [ "$kind" = snapshot ]; then
  # The files exist before the server starts: the wait below may read them before the
  # server's shell has opened them. --lifetime: the server ends by itself even if this
  # script is killed hard.
  : >"$work/out"
  : >"$work/err"
  "$snapshot_server" --port 0 --lifetime 600 "${server_args[@]}" >"$work/out" 2>"$work/err" &
  pid=$!
  port=
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening \([0-9][0-9]*\)$/\1/p' "$work/out")
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
else
  out=$("$here/camera_server.sh" "$kind" "$work" "${server_args[@]}") || {
    echo "the $kind camera server did not start" >&2
    exit 1
  }
  started=1
  port=$(sed -n 's/^listening \([0-9][0-9]*\)$/\1/p' <<<"$out")
fi
if [ -z "$port" ]; then
  echo "the $kind server did not start:" >&2
  cat "$work/$error_name" >&2 || true
  exit 1
fi

leaf_sha256='' ca_sha256=''
if [ -d "$work/tls" ]; then
  leaf_sha256=$(<"$work/tls/leaf.sha256")
  ca_sha256=$(<"$work/tls/ca.sha256")
fi
args=()
for arg in "$@"; do
  arg=${arg//@PORT@/$port}
  arg=${arg//@TLS@/$work/tls}
  arg=${arg//@LEAF_SHA256@/$leaf_sha256}
  arg=${arg//@CA_SHA256@/$ca_sha256}
  args+=("${arg//@LOG@/$work/$log_name}")
done
status=0
timeout --kill-after=10 240 "${args[@]}" || status=$?
stop_server
# What the server said: always for the snapshot server, which is quiet when all is well;
# a camera server's errors when the program failed.
if [ -s "$work/$error_name" ] && { [ "$kind" = snapshot ] || [ "$status" != 0 ]; }; then
  echo "$kind server's $error_name:" >&2
  cat "$work/$error_name" >&2
fi
exit $status
