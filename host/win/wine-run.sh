#!/bin/sh
# Runs a cross-built program under wine: quiet, without the .NET and HTML engine installers.
# The build uses a prefix of its own unless the caller (a test run) gives one.
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/kivo-wine-build}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
