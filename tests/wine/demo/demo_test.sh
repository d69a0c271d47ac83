#!/usr/bin/env bash
# The demo as a user sees it: the demo host shows the snapshot server's test card and
# saves its window; in the screenshot the card stands in the image area fitted whole,
# with its shape kept (a tall card fills the height and leaves the right side empty).
#
# demo_test.sh <screenshot.bmp> <command that runs the demo host and saves it there...>
# demo_test.sh --no-picture <reason> <password> <command...>: a demo that shows nothing must
# say so, and why (a line of the control's that matches the extended regular expression
# <reason>), never print <password> (unless it is empty), and fail.
set -euo pipefail
if [ "$1" = --no-picture ]; then
  reason=$2 password=$3
  shift 3
  status=0
  out=$("$@" 2>&1) || status=$?
  echo "$out"
  [ "$status" != 0 ] || { echo "FAIL the demo host succeeded without a picture"; exit 1; }
  grep -qE '^shown: 0 different pictures' <<<"$out" || { echo "FAIL the demo host did not report 0 pictures"; exit 1; }
  grep -qx 'no picture; the control said why:' <<<"${out//$'\r'/}" || { echo "FAIL the demo host did not say why"; exit 1; }
  grep -qE "^  ShotfeedProj: $reason\$" <<<"${out//$'\r'/}" || { echo "FAIL the demo host did not tell the control's reason"; exit 1; }
  if [ -n "$password" ] && grep -qF "$password" <<<"$out"; then echo "FAIL the password was printed"; exit 1; fi
  echo PASS
  exit 0
fi
shot=$1
shift
failed=0
fail() { echo "FAIL $*"; failed=1; }
rm -f "$shot"
out=$("$@" 2>&1) || { echo "$out"; echo "FAIL the demo host failed"; exit 1; }
echo "$out"
out=${out//$'\r'/}
grep -qx 'the control connected and polls every 200 ms' <<<"$out" || fail "the demo host did not say that it polls every 200 ms"
grep -qE '^shown: [1-9][0-9]* different pictures' <<<"$out" || fail "no picture reached the screen"
grep -qi 'screenshot' <<<"$out" && fail "the demo host named the screenshot file, which its caller converts and deletes"
[ -s "$shot" ] || { echo "FAIL no screenshot at $shot"; exit 1; }

# Along a row near the top, from the left: the grey bar, ..., the blue bar, then the
# image area's empty rest. Down the first bar's middle: the bars, then the grey ramp.
read -r width height < <(convert "$shot" -format '%w %h\n' info:)
verdict=$(convert "$shot" -depth 8 txt:- | awk -v W="$width" -F'[,:() ]+' '
  NR > 1 { rgb[$1, $2] = $3 " " $4 " " $5 }
  function near(p, r, g, b,   c) { split(p, c, " "); return (c[1] - r)^2 + (c[2] - g)^2 + (c[3] - b)^2 < 1200 }
  END {
    y = 40
    for (x = 0; x < W && !near(rgb[x, y], 191, 191, 191); ++x) {}
    left = x
    for (; x < W && !near(rgb[x, y], 0, 0, 191); ++x) {}
    for (; x < W && near(rgb[x, y], 0, 0, 191); ++x) {}
    right = x
    card = right - left
    if (left > 10 || card < 100) { print "no test card along row " y " (from " left " to " right ")"; exit }
    if (near(rgb[W - 20, y], 0, 0, 191) || near(rgb[W - 20, y], 191, 191, 191)) { print "the card fills the whole width"; exit }
    x = left + int(card / 14)
    for (yy = y; near(rgb[x, yy], 191, 191, 191); ++yy) {}
    # The bars end at 55 % of the height, and the card is 1.5 times as tall as wide.
    ratio = (yy / 0.55) / card
    if (ratio < 1.4 || ratio > 1.6) { print "the card lost its shape: " card " wide, bars " yy " tall"; exit }
    print "ok " card " wide, bars " yy " tall"
  }')
echo "screenshot: $verdict"
[[ $verdict == ok* ]] || fail "$verdict"
[ "$failed" = 0 ] && echo PASS
exit "$failed"
