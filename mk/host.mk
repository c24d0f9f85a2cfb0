# Desktop host (host/): C++20 with CMake. The core and its tests need no display; the window
# tests start their own Xvfb.
HOST_DIR := $(ROOT)/host
HOST_BUILD := $(HOST_DIR)/build
HOST_JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WEB_OUT := $(ROOT)/web/out

TEST_SUITES += host
.PHONY: host-build host-test-build test-host run-host

# The real executable, embedding web/out (fails clearly when the export is missing or stale);
# only the program: make run has no use for the tests.
host-build:
	@cmake -S $(HOST_DIR) -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Release -DKIVO_WEB_OUT=$(WEB_OUT) \
	  -DKIVO_ALLOW_STALE_EXPORT=OFF >/dev/null
	@cmake --build $(HOST_BUILD) -j $(HOST_JOBS) --target kivo

# Tests embed their own fixture; the real export is embedded too when it exists (a stale one only warns).
host-test-build:
	@cmake -S $(HOST_DIR) -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DKIVO_WEB_OUT=$(if $(wildcard $(WEB_OUT)/index.html),$(WEB_OUT),) -DKIVO_ALLOW_STALE_EXPORT=ON >/dev/null
	@cmake --build $(HOST_BUILD) -j $(HOST_JOBS)

test-host: host-test-build
	@cd $(HOST_BUILD) && ctest --output-on-failure -j $(HOST_JOBS)

run-host:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "run-host: no display (DISPLAY and WAYLAND_DISPLAY are unset): the desktop window needs one" >&2; exit 2; fi
	@$(MAKE) --no-print-directory web-export
	@$(MAKE) --no-print-directory host-build
	@$(HOST_BUILD)/src/lib/kivo

# Benchmarks: bundle decode throughput, first paint and memory against a minimal window painting
# the same way (the headline) and otherwise, settled CPU at rest (sign-in and an idle conversation
# page) and key-to-paint latency, then app-origin request latency.
# The window benches run pinned to KIVO_BENCH_CORES (default 4-7; empty for no pinning), with
# Xvfb and every window they start, and report how busy those cores were besides.
KIVO_BENCH_CORES ?= 4-7
BENCH_PIN := $(if $(KIVO_BENCH_CORES),taskset -c $(KIVO_BENCH_CORES))
.PHONY: bench-host
bench-host: host-test-build backend-build
	@$(BENCH_PIN) $(HOST_BUILD)/bench/kivo-bench-bundle
	@$(BENCH_PIN) node $(ROOT)/bench/host/window_bench.mjs $(HOST_BUILD)
	@$(BENCH_PIN) node $(ROOT)/bench/host/idle_bench.mjs $(HOST_BUILD)
	@$(BENCH_PIN) node $(ROOT)/bench/host/latency_bench.mjs $(HOST_BUILD)
	@ls -l $(HOST_BUILD)/src/lib/kivo 2>/dev/null | awk '{print "executable size: " $$5 " bytes"}'; \
	  [ -f $(HOST_BUILD)/src/lib/kivo ] && strip -o /tmp/kivo-stripped.$$$$ $(HOST_BUILD)/src/lib/kivo && \
	  stat -c 'stripped: %s bytes' /tmp/kivo-stripped.$$$$ && rm -f /tmp/kivo-stripped.$$$$ || true
