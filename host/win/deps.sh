#!/usr/bin/env bash
# Cross-built libraries for the Windows host, into <deps dir>/prefix:
#   - Brotli from Debian's own brotli source package (apt-get source),
#   - GoogleTest from the googletest sources Debian ships in /usr/src/googletest,
#   - nlohmann/json's headers and CMake package, copied from the Debian package (header-only).
# Each step is skipped once its stamp exists. Usage: deps.sh <deps dir>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
deps="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$deps/prefix"
toolchain="$here/../cmake/toolchain-mingw64.cmake"
jobs="$(nproc 2>/dev/null || echo 2)"
sudo=""; [ "$(id -u)" = 0 ] || sudo="sudo"
mkdir -p "$prefix"

# apt-get source needs deb-src entries: mirror the machine's own deb entries into a file of ours.
ensure_deb_src() {
  apt-get source --print-uris brotli >/dev/null 2>&1 && return 0
  local ours=/etc/apt/sources.list.d/kivo-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$ours" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    ours=/etc/apt/sources.list.d/kivo-deb-src.list
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list | $sudo tee "$ours" >/dev/null
  else
    echo "deps.sh: no Debian sources found to mirror as deb-src" >&2
    return 1
  fi
  $sudo apt-get update -qq
}

build_brotli() {
  [ -f "$deps/brotli.stamp" ] && return 0
  ensure_deb_src
  rm -rf "$deps/brotli-src" && mkdir -p "$deps/brotli-src"
  # Newest version first; a mirror may list a version whose files it no longer serves.
  local fetched=""
  for version in $(apt-cache showsrc brotli | sed -n 's/^Version: //p' | sort -rV | uniq); do
    if (cd "$deps/brotli-src" && apt-get source -qq --only-source "brotli=$version" >/dev/null 2>&1); then
      fetched="$version"; break
    fi
    rm -rf "${deps:?}/brotli-src"/*
  done
  [ -n "$fetched" ] || { echo "deps.sh: apt-get source brotli failed for every listed version" >&2; return 1; }
  echo "deps.sh: brotli $fetched from Debian's source package"
  local src
  src="$(find "$deps/brotli-src" -mindepth 1 -maxdepth 1 -type d -name 'brotli-*' | head -1)"
  [ -n "$src" ] || { echo "deps.sh: apt-get source brotli gave no source tree" >&2; return 1; }
  cmake -S "$src" -B "$deps/brotli-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBROTLI_DISABLE_TESTS=ON >/dev/null 2>&1
  cmake --build "$deps/brotli-build" -j "$jobs" --target brotlienc-static brotlidec-static >/dev/null
  # Static archives under the plain names, and .pc files that link them (common last).
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp -r "$src/c/include/brotli" "$prefix/include/"
  for lib in common dec enc; do
    cp "$deps/brotli-build/libbrotli$lib-static.a" "$prefix/lib/libbrotli$lib.a"
    local libs="-lbrotli$lib"
    [ "$lib" = common ] || libs="$libs -lbrotlicommon"
    printf 'Name: libbrotli%s\nDescription: Brotli %s (static, cross-built)\nVersion: 1.0.9\nLibs: -L%s %s\nCflags: -I%s\n' \
      "$lib" "$lib" "$prefix/lib" "$libs" "$prefix/include" >"$prefix/lib/pkgconfig/libbrotli$lib.pc"
  done
  touch "$deps/brotli.stamp"
}

build_gtest() {
  [ -f "$deps/gtest.stamp" ] && return 0
  [ -d /usr/src/googletest ] || { echo "deps.sh: /usr/src/googletest missing (install googletest)" >&2; return 1; }
  cmake -S /usr/src/googletest -B "$deps/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null 2>&1
  cmake --build "$deps/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$deps/gtest-build" >/dev/null
  touch "$deps/gtest.stamp"
}

copy_json() {
  [ -f "$deps/json.stamp" ] && return 0
  [ -d /usr/include/nlohmann ] || { echo "deps.sh: /usr/include/nlohmann missing (install nlohmann-json3-dev)" >&2; return 1; }
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  touch "$deps/json.stamp"
}

build_brotli
build_gtest
copy_json
