# Windows build of the desktop host: cross-compiled with mingw-w64, checked under wine + Xvfb.
# Its libraries (Brotli from Debian's source package, GoogleTest, nlohmann/json) are built once
# into host/build-win-deps by host/win/deps.sh.
HOST_WIN_BUILD := $(ROOT)/host/build-win
HOST_WIN_DEPS := $(ROOT)/host/build-win-deps

TEST_SUITES += host-win
.PHONY: host-win-deps host-win-build test-host-win

host-win-deps:
	@bash $(ROOT)/host/win/deps.sh $(HOST_WIN_DEPS)

# kivo-win.exe around the test fixture, the cross-built core suites and the test programs; with
# web/out exported, the real program too (src/lib/kivo.exe).
host-win-build: host-win-deps
	@cmake -S $(ROOT)/host -B $(HOST_WIN_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/host/cmake/toolchain-mingw64.cmake -DKIVO_WIN_DEPS=$(HOST_WIN_DEPS)/prefix \
	  -DKIVO_WEB_OUT=$(if $(wildcard $(WEB_OUT)/index.html),$(WEB_OUT),) -DKIVO_ALLOW_STALE_EXPORT=ON >/dev/null
	@cmake --build $(HOST_WIN_BUILD) -j $(HOST_JOBS)

test-host-win: host-win-build
	@HOST_JOBS=$(HOST_JOBS) bash $(ROOT)/host/tests/win/run.sh $(HOST_WIN_BUILD)
