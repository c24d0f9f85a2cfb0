# Kivo: one-machine build, run and test.
#   make run   - install what is missing, build, start the backend and open the desktop window
#   make test  - install what is missing, build, run every test suite
# Each component adds its own targets and suites in mk/<component>.mk.

SHELL := /bin/bash
ROOT := $(abspath .)
export ROOT

# Test suites register themselves here; scripts/run-suites.sh runs `make test-<suite>` for each.
TEST_SUITES :=

.PHONY: deps run test build
deps:
	@scripts/install-deps.sh

include $(sort $(wildcard mk/*.mk))

build: deps $(BUILD_TARGETS)

test: deps
	@scripts/run-suites.sh $(TEST_SUITES)

run: deps
	@scripts/run.sh
