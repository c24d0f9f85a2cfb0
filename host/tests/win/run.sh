#!/usr/bin/env bash
# Runs the Windows build's tests under wine: the cross-built core suites through ctest, then the
# executable's checks (static and under Xvfb). Everything runs in a fresh wine prefix of its own,
# served by one persistent wineserver; the Xvfb and the wineserver are stopped by pid at the end.
# Usage: run.sh <cross build dir>
set -uo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d /tmp/kivo-win-test.XXXXXX)"
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" KIVO_WIN_TMP="$tmp" KIVO_WIN_BUILD="$build"
mkdir -p "$WINEPREFIX"
xvfb_pid="" server_pid=""

cleanup() {
  if [ -n "$server_pid" ]; then
    wineserver -k 2>/dev/null
    kill "$server_pid" 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A display number nobody holds.
for n in $(seq 90 190); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
  xvfb_pid=""
done
[ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ] || { echo "run.sh: could not start Xvfb" >&2; exit 1; }

wineserver -p -f &
server_pid=$!
wineboot -i >"$tmp/wineboot.log" 2>&1 || { echo "run.sh: wineboot failed" >&2; cat "$tmp/wineboot.log" >&2; exit 1; }

status=0
(cd "$build" && ctest --output-on-failure -j "${HOST_JOBS:-2}") || status=1
node --test --test-reporter=spec "$here/win_host.test.mjs" || status=1
exit $status
