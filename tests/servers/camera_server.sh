#!/usr/bin/env bash
# Camera-like servers for the tests, from Debian's packages, each on 127.0.0.1 from a private
# configuration in a folder of the caller's: never the system services.
#
# camera_server.sh KIND DIR [options]   writes DIR's configuration, starts the server on a free
#                                       port, prints "listening <port>" once it listens
# camera_server.sh stop DIR             stops it (TERM, KILL after 5 s)
#
# KIND:
#   apache-digest    Apache httpd: /snap.jpg behind Digest, MD5, qop=auth (RFC 7616), and the
#                    same picture at /basic/snap.jpg behind Basic, for comparing the two
#   lighttpd-digest  lighttpd: /snap.jpg behind Digest, SHA-256, qop=auth
#     --user U --password P   the one account (default user / secret); realm "shotfeed camera"
#     --picture FILE          the JPEG served (default: a 320x240 gradient)
#     --lifetime S            the server stops by itself after S seconds (default 600)
#     DIR/access.log gets one line per request, "<status> <scheme>", with the scheme of the
#     request's Authorization header only, never the credentials: "Digest" or "Basic" (in any
#     case), "other" for another scheme, "?" for a value that starts with none, "-" without one.
#   ffmpeg-mjpeg     ffmpeg's HTTP server: /stream is multipart/x-mixed-replace, boundary
#                    "shotfeedframe", sent chunked; it serves one client, then ends
#     --size WxH (640x480)  --rate R pictures a second (10)  --quality Q (2 best .. 31; 5)
#     --seconds N (30)      the stream holds N*R pictures; the process ends by N+10 s at most
#     DIR/ffmpeg.log is its log.
#
# DIR/pid holds the PID of the server's process group leader: the `timeout` that bounds its
# life, with the server and its children in its group, so that stopping the group stops all.
# DIR/error.log (ffmpeg: DIR/ffmpeg.log) tells why a start failed. Works as root (Apache's and
# lighttpd's processes then run as www-data, which must be able to reach DIR) and as any user.
set -euo pipefail

usage() {
  echo "usage: $0 {apache-digest|lighttpd-digest|ffmpeg-mjpeg} DIR [options] | $0 stop DIR" >&2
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

# ---- processes, read from /proc: procps may be missing on a minimal machine.

# "<state> <pgrp> <start time>" of process $1, or nothing when it is gone.
proc_stat() {
  local line rest
  read -r line 2>/dev/null <"/proc/$1/stat" || return 0
  rest=${line##*) } # the name may hold blanks and parentheses: fields after the last ')'
  local -a fields
  read -r -a fields <<<"$rest"
  echo "${fields[0]} ${fields[2]} ${fields[19]}"
}

# The live (not zombie) processes of process group $1, one PID a line. No command is run
# per process: this is polled.
group_members() {
  local f line fields
  for f in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$f" || continue
    read -r -a fields <<<"${line##*) }"
    if [ "${fields[2]}" = "$1" ] && [ "${fields[0]}" != Z ]; then
      f=${f#/proc/}
      echo "${f%/stat}"
    fi
  done
  return 0
}

# Microseconds since the epoch, for deadlines that hold however long each poll takes.
now_us() { echo "${EPOCHREALTIME/./}"; }

# Waits up to $2 seconds for group $1 to have no live process.
wait_group_gone() {
  local deadline=$(($(now_us) + $2 * 1000000))
  while [ -n "$(group_members "$1")" ]; do
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

stop_server() {
  local pid start state pgrp now
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  start=$(cat "$dir/pid.start" 2>/dev/null || true)
  [[ $pid =~ ^[1-9][0-9]*$ ]] || fail "$dir/pid holds no PID"
  read -r state pgrp now < <(proc_stat "$pid") || true
  # A leader with another start time is a later process that got the same PID: ours is gone.
  # A group whose leader has gone is still ours, since Linux does not hand out a PID while a
  # group of that number lives.
  if [ -z "${now-}" ] || [ "$now" = "$start" ]; then
    if [ -n "$(group_members "$pid")" ]; then
      kill -TERM -- "-$pid" 2>/dev/null || true
      if ! wait_group_gone "$pid" "$stop_wait"; then
        kill -KILL -- "-$pid" 2>/dev/null || true
        wait_group_gone "$pid" 2 || fail "process group $pid is still there after KILL"
      fi
    fi
  fi
  rm -f "$dir/pid" "$dir/pid.start"
}

if [ "$kind" = stop ]; then
  [ $# -eq 0 ] || usage
  stop_server
  exit 0
fi

# ---- options

user=user
password=secret
picture=
lifetime=600
size=640x480
rate=10
quality=5
seconds=30
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case $kind:$1 in
    *-digest:--user) user=$2 ;;
    *-digest:--password) password=$2 ;;
    *-digest:--picture) picture=$2 ;;
    *-digest:--lifetime) lifetime=$2 ;;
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
  apache-digest | lighttpd-digest)
    # The user file holds "user:realm:H(A1)" a line, A1 being "user:realm:password" (RFC 7616
    # section 3.4.2): the user may hold no colon, neither may hold a line break.
    [[ -n $user && $user != *[:$'\n\r']* ]] || fail "--user must be non-empty, without ':' or a line break"
    [[ $password != *[$'\n\r']* ]] || fail "--password may hold no line break"
    number_in "$lifetime" 1 86400 || fail "--lifetime takes 1..86400 seconds"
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
[ ! -e "$dir/pid" ] || fail "$dir already has a server (stop it first)"
command -v ss >/dev/null || fail "ss (iproute2) is missing: run scripts/setup"

# ---- the served files

as_root=0
[ "$(id -u)" = 0 ] && as_root=1

# Apache refuses to serve as root and lighttpd should not: as root both drop to www-data,
# which then reads the folder.
readable_by_server() {
  [ "$as_root" = 1 ] || return 0
  local uid gid
  uid=$(id -u www-data) || fail "no www-data account to serve as"
  gid=$(id -g www-data)
  setpriv --reuid="$uid" --regid="$gid" --clear-groups test -r "$1" ||
    fail "www-data cannot read $1: give DIR and the folders above it o+x"
}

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

write_apache_users() {
  local said
  rm -f "$dir/htdigest"
  # htdigest asks for the password on the terminal: without one (setsid) it reads standard input.
  said=$(printf '%s\n%s\n' "$password" "$password" |
          setsid -w htdigest -c "$dir/htdigest" "$realm" "$user" 2>&1) || fail "htdigest failed: $said"
  chmod 644 "$dir/htdigest"
  # {SHA} passwords: one hash a check, as cheap for the server as Digest's.
  said=$(printf '%s\n' "$password" | htpasswd -ics "$dir/htpasswd" "$user" 2>&1) || fail "htpasswd failed: $said"
  chmod 644 "$dir/htpasswd"
  mkdir -p "$dir/html/basic"
  cp "$dir/html/snap.jpg" "$dir/html/basic/snap.jpg"
}

write_lighttpd_users() {
  # lighttpd's htdigest file takes the SHA-256 of "user:realm:password" in hex (64 digits)
  # where the MD5 one takes 32; RFC 7616 section 3.4.2 makes that the H(A1) of SHA-256.
  local hash
  hash=$(printf '%s:%s:%s' "$user" "$realm" "$password" | sha256sum)
  printf '%s:%s:%s\n' "$user" "$realm" "${hash%% *}" >"$dir/htdigest"
  chmod 644 "$dir/htdigest"
}

# Only the scheme goes to the log, never the credentials: "Digest" or "Basic" (matched without
# regard to case, RFC 7235 section 2.1), "other" for another token followed by a blank or the
# end, "?" for anything else.
token_scheme='^[!#$%&'\''*+.^_`|~0-9A-Za-z-]+( |$)'

write_apache_conf() {
  local port=$1 modules=/usr/lib/apache2/modules account=
  [ "$as_root" = 1 ] && account=$'User www-data\nGroup www-data'
  cat >"$dir/httpd.conf" <<EOF
ServerRoot "$dir"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$dir/httpd.pid"
DefaultRuntimeDir "$dir"
ErrorLog "$dir/error.log"
LogLevel warn
$account
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule auth_digest_module $modules/mod_auth_digest.so
LoadModule auth_basic_module $modules/mod_auth_basic.so
LoadModule mime_module $modules/mod_mime.so
LoadModule setenvif_module $modules/mod_setenvif.so
StartServers 1
ServerLimit 2
ThreadLimit 16
ThreadsPerChild 16
MaxRequestWorkers 32
MinSpareThreads 16
MaxSpareThreads 32
KeepAlive On
KeepAliveTimeout 15
MaxKeepAliveRequests 1000
TypesConfig /dev/null
AddType image/jpeg .jpg
SetEnvIf Authorization "." SHOTFEED_AUTH_SCHEME=?
SetEnvIf Authorization "$token_scheme" SHOTFEED_AUTH_SCHEME=other
SetEnvIfNoCase Authorization "^Basic( |\$)" SHOTFEED_AUTH_SCHEME=Basic
SetEnvIfNoCase Authorization "^Digest( |\$)" SHOTFEED_AUTH_SCHEME=Digest
LogFormat "%>s %{SHOTFEED_AUTH_SCHEME}e" camera
CustomLog "$dir/access.log" camera
DocumentRoot "$dir/html"
<Directory />
  AllowOverride None
  Require all denied
</Directory>
<Directory "$dir/html">
  AllowOverride None
  AuthType Digest
  AuthName "$realm"
  AuthDigestProvider file
  AuthUserFile "$dir/htdigest"
  AuthDigestAlgorithm MD5
  AuthDigestQop auth
  Require valid-user
</Directory>
<Directory "$dir/html/basic">
  AuthType Basic
  AuthName "$realm"
  AuthBasicProvider file
  AuthUserFile "$dir/htpasswd"
  Require valid-user
</Directory>
EOF
}

write_lighttpd_conf() {
  local port=$1 account=
  [ "$as_root" = 1 ] && account=$'server.username = "www-data"\nserver.groupname = "www-data"'
  # Its error log is its standard error, which goes to DIR/error.log: a server.errorlog would be
  # opened after it became www-data.
  # setenv's environment reaches only CGI-like back ends, not the log: the scheme travels in a
  # request header of ours instead (one the client sent is blanked), which the log can name.
  cat >"$dir/lighttpd.conf" <<EOF
server.document-root = "$dir/html"
server.bind = "127.0.0.1"
server.port = $port
server.max-keep-alive-requests = 1000
server.max-keep-alive-idle = 15
$account
server.modules = ("mod_setenv", "mod_auth", "mod_authn_file", "mod_accesslog")
mimetype.assign = (".jpg" => "image/jpeg")
auth.backend = "htdigest"
auth.backend.htdigest.userfile = "$dir/htdigest"
auth.require = ("" => ("method" => "digest", "algorithm" => "SHA-256", "realm" => "$realm",
                       "require" => "valid-user"))
\$REQUEST_HEADER["Authorization"] =~ "(?i)^Digest( |\$)" {
  setenv.set-request-header = ("X-Shotfeed-Auth-Scheme" => "Digest")
}
else \$REQUEST_HEADER["Authorization"] =~ "(?i)^Basic( |\$)" {
  setenv.set-request-header = ("X-Shotfeed-Auth-Scheme" => "Basic")
}
else \$REQUEST_HEADER["Authorization"] =~ "$token_scheme" {
  setenv.set-request-header = ("X-Shotfeed-Auth-Scheme" => "other")
}
else \$REQUEST_HEADER["Authorization"] =~ "." {
  setenv.set-request-header = ("X-Shotfeed-Auth-Scheme" => "?")
}
else \$REQUEST_HEADER["X-Shotfeed-Auth-Scheme"] =~ "." {
  setenv.set-request-header = ("X-Shotfeed-Auth-Scheme" => "")
}
accesslog.format = "%>s %{X-Shotfeed-Auth-Scheme}i"
# A log file is written in batches, seconds late; a pipe gets each line at once.
accesslog.filename = "|exec cat >>$dir/access.log"
EOF
}

# ---- starting

# A port from below the kernel's range for outgoing connections, which the tests' own
# listeners on port 0 also draw from, and that nothing uses now.
pick_port() {
  local low high port used _
  read -r low high </proc/sys/net/ipv4/ip_local_port_range
  used=$(ss -Htan | awk '{ n = split($4, a, ":"); print a[n] }')
  for _ in $(seq 50); do
    if [ "$low" -gt 11024 ]; then
      port=$(shuf -i "10000-$((low - 1))" -n 1)
    else
      port=$(shuf -i "$((high + 1))-65535" -n 1)
    fi
    grep -qx "$port" <<<"$used" || { echo "$port"; return 0; }
  done
  fail "found no free port"
}

# Starts "$@" as the leader of a new session and process group; sets pid.
launch() {
  local log=$1
  shift
  # Not a group leader in a script, so setsid does not fork: $! is the new session's leader.
  setsid "$@" </dev/null >>"$log" 2>&1 &
  pid=$!
  # Until setsid has run, the child is still in our group: wait for it (or for its end).
  local state pgrp rest deadline=$(($(now_us) + 2000000))
  while [ "$(now_us)" -lt "$deadline" ]; do
    state='' pgrp=
    read -r state pgrp rest < <(proc_stat "$pid") || true
    [ -z "$pgrp" ] || [ "$state" = Z ] || [ "$pgrp" = "$pid" ] && return 0
    sleep 0.02
  done
  kill -KILL "$pid"
  fail "the server did not get a process group of its own"
}

# True once a process of group $pid listens on 127.0.0.1:$port. The socket is watched rather
# than connected to: ffmpeg would take a connection as its one client.
listening() {
  local members member line
  members=$(group_members "$pid")
  [ -n "$members" ] || return 1
  while read -r line; do
    for member in $members; do
      [[ $line == *"pid=$member,"* ]] && return 0
    done
  done < <(ss -Htlnp "sport = :$1" 2>/dev/null | grep -F "127.0.0.1:$1 ")
  return 1
}

# Waits for the listener; 0 ready, 1 failed, 2 lost the port to another program.
await() {
  local port=$1 log=$2 from=$3 deadline=$(($(now_us) + ready_wait * 1000000))
  while [ "$(now_us)" -lt "$deadline" ]; do
    listening "$port" && return 0
    if [ -z "$(group_members "$pid")" ]; then
      wait "$pid" 2>/dev/null || true
      tail -c +"$from" "$log" | grep -q 'Address already in use' && return 2
      return 1
    fi
    sleep 0.05
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  echo "camera_server: not listening after ${ready_wait} s" >>"$log"
  return 1
}

start_once() {
  local port=$1 log
  case $kind in
    apache-digest)
      log=$dir/error.log
      write_apache_conf "$port"
      set -- timeout -k 5 "$lifetime" /usr/sbin/apache2 -DFOREGROUND -f "$dir/httpd.conf"
      ;;
    lighttpd-digest)
      log=$dir/error.log
      write_lighttpd_conf "$port"
      set -- timeout -k 5 "$lifetime" /usr/sbin/lighttpd -D -f "$dir/lighttpd.conf"
      ;;
    ffmpeg-mjpeg)
      log=$dir/ffmpeg.log
      # -frames:v makes the count exact: -re paces them at the rate, so the stream lasts
      # about N s from the client's connection; timeout bounds a wait with no client.
      set -- timeout -k 5 $((seconds + 10)) ffmpeg -nostdin -hide_banner -nostats -loglevel info \
        -re -f lavfi -i "testsrc2=size=$size:rate=$rate" -frames:v $((seconds * rate)) -an \
        -c:v mjpeg -q:v "$quality" -f mpjpeg -boundary_tag "$boundary" \
        -content_type "multipart/x-mixed-replace;boundary=$boundary" -listen 1 "http://127.0.0.1:$port/stream"
      ;;
  esac
  local from
  from=$(($(stat -c %s "$log" 2>/dev/null || echo 0) + 1))
  launch "$log" "$@"
  local status=0
  await "$port" "$log" "$from" || status=$?
  if [ "$status" = 0 ]; then
    echo "$pid" >"$dir/pid"
    read -r _ _ start < <(proc_stat "$pid")
    echo "$start" >"$dir/pid.start"
  fi
  return "$status"
}

case $kind in
  apache-digest)
    if [ ! -x /usr/sbin/apache2 ] || ! command -v htdigest >/dev/null; then
      fail "Apache (apache2-bin, apache2-utils) is missing: run scripts/setup"
    fi
    write_site
    write_apache_users
    readable_by_server "$dir/htdigest"
    readable_by_server "$dir/htpasswd"
    readable_by_server "$dir/html/snap.jpg"
    readable_by_server "$dir/html/basic/snap.jpg"
    ;;
  lighttpd-digest)
    [ -x /usr/sbin/lighttpd ] || fail "lighttpd is missing: run scripts/setup"
    write_site
    write_lighttpd_users
    # lighttpd starts its log pipe after it became www-data.
    if [ "$as_root" = 1 ]; then chown www-data:www-data "$dir/access.log"; fi
    readable_by_server "$dir/htdigest"
    readable_by_server "$dir/html/snap.jpg"
    ;;
  ffmpeg-mjpeg)
    command -v ffmpeg >/dev/null || fail "ffmpeg is missing: run scripts/setup"
    : >"$dir/ffmpeg.log"
    ;;
esac

pid=
for attempt in 1 2 3 4 5; do
  port=$(pick_port)
  status=0
  start_once "$port" || status=$?
  if [ "$status" = 0 ]; then
    echo "listening $port"
    exit 0
  fi
  [ "$status" = 2 ] || break
  echo "camera_server: port $port was taken meanwhile (try $attempt)" >&2
done
log=$dir/error.log
[ "$kind" = ffmpeg-mjpeg ] && log=$dir/ffmpeg.log
echo "camera_server: $kind did not start; the end of $log:" >&2
tail -n 20 "$log" >&2
exit 1
