#!/usr/bin/env bash
# Runs one test program against a camera server of its own (camera_server.sh beside this
# file): starts the server in a fresh folder, runs the program with each "@PORT@" in its
# arguments replaced by the server's port and each "@LOG@" by the path of its log (the access
# log; ffmpeg's log for ffmpeg-mjpeg), then stops the server. Bounded in time.
#
# run_with_camera_server.sh KIND [server options] -- program [arguments]
set -euo pipefail
usage() { echo "usage: $0 KIND [server options] -- program [arguments]" >&2; exit 2; }
[ $# -ge 3 ] || usage
here=$(cd "$(dirname "$0")" && pwd)
kind=$1
shift
server_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  server_args+=("$1")
  shift
done
[ "${1-}" = "--" ] || usage
shift
[ $# -gt 0 ] || usage

case $kind in
  ffmpeg-mjpeg) log_name=ffmpeg.log error_name=ffmpeg.log ;;
  *) log_name=access.log error_name=error.log ;;
esac

# Under /tmp, whatever TMPDIR says: the log's path reaches Wine programs, which read it as a
# Unix path, and the servers' configuration files; it must hold no blank.
work=$(mktemp -d /tmp/shotfeed-camera-XXXXXX)
started=0
cleanup() {
  if [ "$started" = 1 ]; then "$here/camera_server.sh" stop "$work" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

out=$("$here/camera_server.sh" "$kind" "$work" "${server_args[@]}") || {
  echo "the $kind camera server did not start" >&2
  exit 1
}
started=1
port=$(sed -n 's/^listening \([0-9][0-9]*\)$/\1/p' <<<"$out")
if [ -z "$port" ]; then
  echo "the $kind camera server said no port: $out" >&2
  exit 1
fi

args=()
for arg in "$@"; do
  arg=${arg//@PORT@/$port}
  args+=("${arg//@LOG@/$work/$log_name}")
done
status=0
timeout --kill-after=10 240 "${args[@]}" || status=$?
"$here/camera_server.sh" stop "$work" || true
started=0
if [ "$status" != 0 ]; then
  echo "$kind camera server's $error_name:" >&2
  cat "$work/$error_name" >&2 || true
fi
exit $status
