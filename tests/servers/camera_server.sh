#!/usr/bin/env bash
# Camera-like servers for the tests, from Debian's packages, each on 127.0.0.1 from a private
# configuration in a folder of the caller's: never the system services. The configurations
# are the templates in conf/ beside this file, filled in here.
#
# camera_server.sh KIND DIR [options]   writes DIR's configuration, starts the server on a free
#                                       port, prints "listening <port>" once it listens
# camera_server.sh stop DIR             stops it (TERM, KILL after 5 s)
#
# KIND:
#   apache-digest    Apache httpd: /snap.jpg behind Digest, MD5, qop=auth (RFC 7616), and the
#                    same picture at /basic/snap.jpg behind Basic, for comparing the two
#   lighttpd-digest  lighttpd: /snap.jpg behind Digest, SHA-256, qop=auth
#   nginx-basic      nginx: /snap.jpg open to all, and at /basic/snap.jpg behind Basic
#     --user U --password P   the one account (default user / secret); realm "shotfeed camera"
#     --picture FILE          the JPEG served (default: a 320x240 gradient)
#     --lifetime S            the server stops by itself after S seconds (default 600)
#     --tls-protocols P       nginx-basic with --tls: the versions it speaks, in nginx's words
#                             ("TLSv1.2 TLSv1.3"); older ones get OpenSSL's lowest security
#                             level, below which Debian's OpenSSL refuses them
#     DIR/access.log gets one line per request, "<status> <scheme>", with the scheme of the
#     request's Authorization header only, never the credentials: "Digest" or "Basic" (in any
#     case), "other" for another scheme, "?" for a value that starts with none, "-" without one.
#   ffmpeg-mjpeg     ffmpeg's HTTP server: /stream is multipart/x-mixed-replace, boundary
#                    "shotfeedframe", sent chunked; it serves one client, then ends
#     --size WxH (640x480)  --rate R pictures a second (10)  --quality Q (2 best .. 31; 5)
#     --seconds N (30)      the stream holds N*R pictures; the process ends by N+10 s at most
#     DIR/ffmpeg.log is its log.
# Every kind takes --tls LEAF: HTTPS in place of HTTP, with a throwaway CA and the leaf LEAF
# of certificates.sh (localhost, ip, self-signed, expired, wrong-name, impostor) in DIR/tls.
#
# DIR/pid holds the number of the server's process group, led by the `timeout` that bounds
# its life. DIR/error.log (ffmpeg: DIR/ffmpeg.log) tells why a start failed. Works as root
# (Apache's and lighttpd's processes then run as www-data, which must be able to reach DIR)
# and as any user.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() {
  echo "usage: $0 {apache-digest|lighttpd-digest|nginx-basic|ffmpeg-mjpeg} DIR [options] | $0 stop DIR" >&2
  exit 2
}
fail() { echo "camera_server: $*" >&2; exit 1; }

[ $# -ge 2 ] || usage
kind=$1
[ -d "$2" ] || fail "no folder $2"
dir=$(cd "$2" && pwd)
shift 2
# The path goes into configuration files between double quotes, and Wine reads it as a Unix path.
case $dir in
  *[[:space:]\"\\\$]*) fail "the folder's path may hold no blank, quote, backslash or dollar" ;;
esac

realm="shotfeed camera"
boundary=shotfeedframe
stop_wait=5   # seconds after TERM before KILL
ready_wait=10 # seconds for a server to listen

# ---- the server's process group
# The server runs in a process group of its own, which holds DIR/lock from its leader on:
# every process of the group inherits the lock, so it is free exactly when the whole group
# has gone. Stopping waits on it, and never signals a group whose number has been handed out
# again since.

stop_server() {
  [ -f "$dir/pid" ] || return 0
  local group
  group=$(<"$dir/pid")
  [[ $group =~ ^[1-9][0-9]*$ ]] || fail "$dir/pid holds no PID"
  if ! flock -n "$dir/lock" true; then
    kill -TERM -- "-$group" 2>/dev/null || true
    if ! flock -w "$stop_wait" "$dir/lock" true; then
      kill -KILL -- "-$group" 2>/dev/null || true
      flock -w 2 "$dir/lock" true || fail "process group $group is still there after KILL"
    fi
  fi
  rm -f "$dir/pid"
}

if [ "$kind" = stop ]; then
  [ $# -eq 0 ] || usage
  stop_server
  exit 0
fi

# Starts "$@" as the leader of a new process group, holding the lock; sets pid.
launch() {
  local log=$1
  shift
  # Not a group leader in a script, so setsid does not fork: $! is the new group's leader.
  setsid "$@" </dev/null >>"$log" 2>&1 &
  pid=$!
}

# True once a process of group $pid listens on 127.0.0.1:$1. The socket is watched rather
# than connected to: ffmpeg would take a connection as its one client.
listening() {
  local owner group
  for owner in $(ss -Htlnp "sport = :$1" 2>/dev/null | grep -F "127.0.0.1:$1 " | grep -o 'pid=[0-9]*'); do
    group=$(ps -o pgid= -p "${owner#pid=}" 2>/dev/null) || continue
    [ "${group// /}" = "$pid" ] && return 0
  done
  return 1
}

# Waits for the listener; 0 ready, 1 failed, 2 lost the port to another program.
await() {
  local port=$1 log=$2 from=$3 deadline=$((SECONDS + ready_wait))
  while [ "$SECONDS" -lt "$deadline" ]; do
    listening "$port" && return 0
    # The leader is our child, reaped by this shell once it ends.
    if ! kill -0 "$pid" 2>/dev/null; then
      tail -c +"$from" "$log" | grep -q 'Address already in use' && return 2
      return 1
    fi
    sleep 0.05
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  echo "camera_server: not listening after ${ready_wait} s" >>"$log"
  return 1
}

# A port from below the kernel's range for outgoing connections, which the tests' own
# listeners on port 0 also draw from, and that nothing uses now.
pick_port() {
  local low high port
  read -r low high </proc/sys/net/ipv4/ip_local_port_range
  for _ in $(seq 50); do
    if [ "$low" -gt 11024 ]; then
      port=$(shuf -i "10000-$((low - 1))" -n 1)
    else
      port=$(shuf -i "$((high + 1))-65535" -n 1)
    fi
    [ -n "$(ss -Htan "sport = :$port")" ] || { echo "$port"; return 0; }
  done
  fail "found no free port"
}

# Prints conf/$1.in, each @NAME@ replaced by the value of an argument NAME=value.
filled() {
  local name=$1 text pair
  shift
  text=$(<"$here/conf/$name.in")
  for pair in "$@"; do text=${text//"@${pair%%=*}@"/"${pair#*=}"}; done
  [[ ! $text =~ @[A-Z_]+@ ]] || fail "conf/$name.in: ${BASH_REMATCH[0]} is left unfilled"
  printf '%s\n' "$text"
}

# ---- options

user=user
password=secret
picture=
lifetime=600
size=640x480
rate=10
quality=5
seconds=30
tls=
protocols="TLSv1.2 TLSv1.3"
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case $kind:$1 in
    *-digest:--user | nginx-basic:--user) user=$2 ;;
    *-digest:--password | nginx-basic:--password) password=$2 ;;
    *-digest:--picture | nginx-basic:--picture) picture=$2 ;;
    *-digest:--lifetime | nginx-basic:--lifetime) lifetime=$2 ;;
    nginx-basic:--tls-protocols) protocols=$2 ;;
    *:--tls) tls=$2 ;;
    ffmpeg-mjpeg:--size) size=$2 ;;
    ffmpeg-mjpeg:--rate) rate=$2 ;;
    ffmpeg-mjpeg:--quality) quality=$2 ;;
    ffmpeg-mjpeg:--seconds) seconds=$2 ;;
    *) fail "$kind takes no option $1" ;;
  esac
  shift 2
done
number_in() { [[ $1 =~ ^[0-9]{1,6}$ ]] && [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
case $kind in
  apache-digest | lighttpd-digest | nginx-basic)
    # The user file holds "user:realm:H(A1)" a line, A1 being "user:realm:password" (RFC 7616
    # section 3.4.2): the user may hold no colon, neither may hold a line break.
    [[ -n $user && $user != *[:$'\n\r']* ]] || fail "--user must be non-empty, without ':' or a line break"
    [[ $password != *[$'\n\r']* ]] || fail "--password may hold no line break"
    number_in "$lifetime" 1 86400 || fail "--lifetime takes 1..86400 seconds"
    [[ $protocols =~ ^TLSv1(\.[0-3])?( TLSv1(\.[0-3])?)*$ ]] || fail "--tls-protocols takes nginx's names, TLSv1 .. TLSv1.3"
    if [ -n "$picture" ] && { [ ! -f "$picture" ] || [ ! -r "$picture" ]; }; then
      fail "cannot read $picture"
    fi
    ;;
  ffmpeg-mjpeg)
    if ! [[ $size =~ ^[0-9]{1,4}x[0-9]{1,4}$ ]] || ! number_in "${size%x*}" 16 4096 ||
      ! number_in "${size#*x}" 16 4096; then
      fail "--size takes WxH, each 16..4096"
    fi
    number_in "$rate" 1 60 || fail "--rate takes 1..60 pictures a second"
    number_in "$quality" 2 31 || fail "--quality takes 2 (best) .. 31"
    number_in "$seconds" 1 3600 || fail "--seconds takes 1..3600"
    ;;
  *) usage ;;
esac
command -v ss >/dev/null || fail "ss (iproute2) is missing: run scripts/setup"
command -v ps >/dev/null || fail "ps (procps) is missing: run scripts/setup"
# The lock stays with the server's group from here: a folder holds one server at a time.
exec 9>>"$dir/lock"
flock -n 9 || fail "$dir already has a server (stop it first)"

# ---- the served files

as_root=0
[ "$(id -u)" = 0 ] && as_root=1

# Apache refuses to serve as root and lighttpd should not: as root both drop to www-data,
# which then reads the folder.
readable_by_server() {
  [ "$as_root" = 1 ] || return 0
  local uid gid file
  uid=$(id -u www-data) || fail "no www-data account to serve as"
  gid=$(id -g www-data)
  for file; do
    setpriv --reuid="$uid" --regid="$gid" --clear-groups test -r "$file" ||
      fail "www-data cannot read $file: give DIR and the folders above it o+x"
  done
}

# The account lines of a server that drops to www-data as root, in its configuration's words.
account() { [ "$as_root" = 0 ] || printf "$1" www-data www-data; }

write_site() {
  chmod 755 "$dir"
  mkdir -p "$dir/html"
  chmod 755 "$dir/html"
  if [ -n "$picture" ]; then
    cp -- "$picture" "$dir/html/snap.jpg"
  else
    convert -size 320x240 gradient:navy-orange -quality 85 "$dir/html/snap.jpg" 2>>"$dir/error.log" ||
      fail "convert (ImageMagick) could not make the picture: run scripts/setup"
  fi
  chmod 644 "$dir/html/snap.jpg"
  : >"$dir/access.log"
}

# The Basic user file, {SHA} passwords: one hash a check, as cheap for the server as Digest's.
write_htpasswd() {
  local said
  said=$(printf '%s\n' "$password" | htpasswd -ics "$dir/htpasswd" "$user" 2>&1) || fail "htpasswd failed: $said"
  chmod 644 "$dir/htpasswd"
  mkdir -p "$dir/html/basic"
  cp "$dir/html/snap.jpg" "$dir/html/basic/snap.jpg"
}

# The certificates of --tls.
prepare_tls() {
  [ -n "$tls" ] || return 0
  mkdir -p "$dir/tls"
  "$here/certificates.sh" "$dir/tls" "$tls" || fail "no certificates for --tls $tls"
}

# With --tls, the lines of conf/$1.in that make a server's port HTTPS, filled as filled does.
tls_lines() { [ -z "$tls" ] || filled "$@"; }

# ---- the servers: each one's files, once, and its start on a port, which sets `command`
# (the server in the foreground, its life bounded) and `log` (where it says why it failed).

prepare_apache-digest() {
  if [ ! -x /usr/sbin/apache2 ] || ! command -v htdigest >/dev/null; then
    fail "Apache (apache2-bin, apache2-utils) is missing: run scripts/setup"
  fi
  write_site
  local said
  rm -f "$dir/htdigest"
  # htdigest asks for the password on the terminal: without one (setsid) it reads standard input.
  said=$(printf '%s\n%s\n' "$password" "$password" |
          setsid -w htdigest -c "$dir/htdigest" "$realm" "$user" 2>&1) || fail "htdigest failed: $said"
  chmod 644 "$dir/htdigest"
  write_htpasswd
  prepare_tls
  readable_by_server "$dir/htdigest" "$dir/htpasswd" "$dir/html/snap.jpg" "$dir/html/basic/snap.jpg"
}
start_apache-digest() {
  local tls_lines
  tls_lines=$(tls_lines apache-tls.conf DIR="$dir")
  filled apache.conf DIR="$dir" PORT="$1" REALM="$realm" TLS="$tls_lines" \
    ACCOUNT="$(account 'User %s\nGroup %s')" >"$dir/apache.conf"
  log=$dir/error.log
  command=(timeout -k 5 "$lifetime" /usr/sbin/apache2 -DFOREGROUND -f "$dir/apache.conf")
}

prepare_lighttpd-digest() {
  [ -x /usr/sbin/lighttpd ] || fail "lighttpd is missing: run scripts/setup"
  write_site
  # lighttpd's htdigest file takes the SHA-256 of "user:realm:password" in hex (64 digits)
  # where the MD5 one takes 32; RFC 7616 section 3.4.2 makes that the H(A1) of SHA-256.
  local hash
  hash=$(printf '%s:%s:%s' "$user" "$realm" "$password" | sha256sum)
  printf '%s:%s:%s\n' "$user" "$realm" "${hash%% *}" >"$dir/htdigest"
  chmod 644 "$dir/htdigest"
  # lighttpd starts its log pipe after it became www-data.
  if [ "$as_root" = 1 ]; then chown www-data:www-data "$dir/access.log"; fi
  prepare_tls
  readable_by_server "$dir/htdigest" "$dir/html/snap.jpg"
}
start_lighttpd-digest() {
  local tls_lines
  tls_lines=$(tls_lines lighttpd-tls.conf DIR="$dir")
  filled lighttpd.conf DIR="$dir" PORT="$1" REALM="$realm" TLS="$tls_lines" \
    ACCOUNT="$(account 'server.username = "%s"\nserver.groupname = "%s"')" >"$dir/lighttpd.conf"
  log=$dir/error.log
  command=(timeout -k 5 "$lifetime" /usr/sbin/lighttpd -D -f "$dir/lighttpd.conf")
}

prepare_nginx-basic() {
  [ -x /usr/sbin/nginx ] || fail "nginx is missing: run scripts/setup"
  write_site
  write_htpasswd
  mkdir -p "$dir/temp"
  prepare_tls
}
start_nginx-basic() {
  local ciphers=DEFAULT tls_lines
  [[ " $protocols " != *" TLSv1 "* && " $protocols " != *" TLSv1.1 "* ]] || ciphers=DEFAULT:@SECLEVEL=0
  tls_lines=$(tls_lines nginx-tls.conf DIR="$dir" PROTOCOLS="$protocols" CIPHERS="$ciphers")
  filled nginx.conf DIR="$dir" PORT="$1" REALM="$realm" TLS="$tls_lines" LISTEN_TLS="${tls:+ ssl}" >"$dir/nginx.conf"
  log=$dir/error.log
  command=(timeout -k 5 "$lifetime" /usr/sbin/nginx -q -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf")
}

prepare_ffmpeg-mjpeg() {
  command -v ffmpeg >/dev/null || fail "ffmpeg is missing: run scripts/setup"
  : >"$dir/ffmpeg.log"
  prepare_tls
}
start_ffmpeg-mjpeg() {
  log=$dir/ffmpeg.log
  # -frames:v makes the count exact: -re paces them at the rate, so the stream lasts
  # about N s from the client's connection; timeout bounds a wait with no client.
  command=(timeout -k 5 $((seconds + 10)) ffmpeg -nostdin -hide_banner -nostats -loglevel info
    -re -f lavfi -i "testsrc2=size=$size:rate=$rate" -frames:v $((seconds * rate)) -an
    -c:v mjpeg -q:v "$quality" -f mpjpeg -boundary_tag "$boundary"
    -content_type "multipart/x-mixed-replace;boundary=$boundary" -listen 1)
  # ffmpeg's own TLS (GnuTLS in Debian's build) serves HTTPS.
  if [ -n "$tls" ]; then
    command+=(-cert_file "$dir/tls/leaf.pem" -key_file "$dir/tls/leaf.key" "https://127.0.0.1:$1/stream")
  else
    command+=("http://127.0.0.1:$1/stream")
  fi
}

# ---- starting

"prepare_$kind"
for attempt in 1 2 3 4 5; do
  port=$(pick_port)
  "start_$kind" "$port"
  from=$(($(stat -c %s "$log" 2>/dev/null || echo 0) + 1))
  launch "$log" "${command[@]}"
  status=0
  await "$port" "$log" "$from" || status=$?
  if [ "$status" = 0 ]; then
    echo "$pid" >"$dir/pid"
    echo "listening $port"
    exit 0
  fi
  [ "$status" = 2 ] || break
  echo "camera_server: port $port was taken meanwhile (try $attempt)" >&2
done
echo "camera_server: $kind did not start; the end of $log:" >&2
tail -n 20 "$log" >&2
exit 1
