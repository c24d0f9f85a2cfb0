#!/usr/bin/env bash
# Runs the whole product on this machine: the embedded backend on loopback with its
# data in a persistent folder, the front end built against it, and the desktop window.
set -euo pipefail
cd "$(dirname "$0")/.."

PORT=${KIVO_BACKEND_PORT:-3210}
DATA=${KIVO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/kivo-backend}
export KIVO_BACKEND_URL="http://127.0.0.1:$PORT"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make run opens a desktop window, but there is no display (DISPLAY and WAYLAND_DISPLAY are unset)" >&2
  exit 2
fi

# The backend bundles web/convex, which imports the generated bindings: write them first.
make --no-print-directory web-codegen backend-build
BACKEND_START=${BACKEND_START:-node backend/dist/main.js}
mkdir -p "$DATA"
log=$(mktemp -t kivo-backend.XXXXXX.log)
$BACKEND_START --port "$PORT" --data "$DATA" >"$log" 2>&1 &
backend_pid=$!
trap 'kill "$backend_pid" 2>/dev/null; wait "$backend_pid" 2>/dev/null || true' EXIT INT TERM

for _ in $(seq 1 600); do
  grep -q "listening on" "$log" && break
  kill -0 "$backend_pid" 2>/dev/null || { cat "$log"; echo "the backend failed to start"; exit 1; }
  sleep 0.1
done
grep -q "listening on" "$log" || { cat "$log"; echo "the backend did not start in time"; exit 1; }
echo "backend on $KIVO_BACKEND_URL (data in $DATA, log $log)"

# The desktop window: run-host builds the export, embeds it and opens the window.
make --no-print-directory run-host
