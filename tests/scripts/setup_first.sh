#!/usr/bin/env bash
# Each command the README gives a new user (and CI's) must run setup before it looks
# for anything that setup installs. Each runs here as on a fresh machine: a clean
# environment without DISPLAY or LANG, and a PATH holding only the commands of
# Debian's required packages. A stand-in setup notes that it ran and stops the command.
set -euo pipefail
top=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The commands a minimal Debian has: those of its essential and required packages.
mkdir -p "$work/bin" "$work/home"
# (dpkg-query -L fails for the odd package that lists no files.)
dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' |
  awk '$2 == "yes" || $3 == "required" { print $1 }' | { xargs dpkg-query -L 2>/dev/null || true; } |
  grep -E '^/(usr/)?s?bin/[^/]+$' | while read -r command; do
    if [ -x "$command" ]; then ln -sf "$command" "$work/bin/${command##*/}"; fi
  done
for package_command in cmake ctest xvfb-run wine wineserver; do
  [ ! -e "$work/bin/$package_command" ] || { echo "FAIL: $package_command counts as a base command"; exit 1; }
done

# The entry commands: every script the README names (setup aside), and CI's.
mapfile -t entries < <(grep -oE '(^|[`( ])scripts/[A-Za-z0-9_-]+' "$top/README.md" | grep -oE 'scripts/.*' |
                       grep -vx scripts/setup | sort -u)
entries+=(.ci/run)
[ "${#entries[@]}" -gt 2 ] || { echo "FAIL: no entry commands found in $top/README.md"; exit 1; }

failed=0
for entry in "${entries[@]}"; do
  tree="$work/tree"
  rm -rf "$tree"
  mkdir -p "$tree"
  cp -r "$top/scripts" "$top/.ci" "$top/README.md" "$tree/"
  cat >"$tree/scripts/setup" <<'STANDIN'
#!/usr/bin/env bash
echo setup >>"$SETUP_LOG"
exit 97
STANDIN
  chmod +x "$tree/scripts/setup"
  status=0
  (cd "$tree" && env -i PATH="$work/bin" HOME="$work/home" SETUP_LOG="$work/setup.log" \
     timeout 20 "./$entry" >"$work/out" 2>&1) || status=$?
  if [ "$status" != 97 ] || [ "$(cat "$work/setup.log" 2>/dev/null)" != setup ] ||
     grep -qE 'not found|No such file' "$work/out"; then
    echo "FAIL: $entry did not run setup first (exit $status):"
    sed 's/^/  /' "$work/out"
    failed=1
  else
    echo "ok: $entry runs setup first"
  fi
  rm -f "$work/setup.log"
done
[ "$failed" = 0 ] && echo PASS
exit "$failed"
