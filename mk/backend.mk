# Backend: the local runtime that runs web/convex functions (SQLite storage, sync protocol).

BACKEND := backend
# Start command for scripts/run.sh: $(BACKEND_START) --port N --data DIR
BACKEND_START := node $(ROOT)/$(BACKEND)/dist/main.js
export BACKEND_START

.PHONY: backend-build test-backend test-backend-lint bench-backend
BUILD_TARGETS += backend-build
backend-build:
	@cd $(BACKEND) && node tools/build.mjs

TEST_SUITES += backend
test-backend: backend-build web-codegen
	@cd $(BACKEND) && npx tsc -p . && node --test --test-concurrency=1 test/

# ESLint with the type-aware TypeScript rules (no `any`); the scripts and tests with the recommended ones.
TEST_SUITES += backend-lint
test-backend-lint:
	@cd $(BACKEND) && npx eslint . --max-warnings 0 && echo "eslint: no problems"

bench-backend: backend-build
	@node bench/backend/run.mjs
