# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), statically linked.
# Libraries built by host/win/deps.sh live in KIVO_WIN_DEPS (default: host/build-win-deps/prefix);
# executables built here run under wine (host/win/wine-run.sh), at build time and in tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT KIVO_WIN_DEPS)
  if(DEFINED ENV{KIVO_WIN_DEPS})
    set(KIVO_WIN_DEPS "$ENV{KIVO_WIN_DEPS}")
  else()
    get_filename_component(KIVO_WIN_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-win-deps/prefix" ABSOLUTE)
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIVO_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${KIVO_WIN_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must see only the cross-built .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${KIVO_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# No DLLs beside the program: the C and C++ runtimes and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../win/wine-run.sh")
