# Front end: typed Convex bindings, static export, unit and browser tests.

WEB := web
# The backend address baked into the export; make run starts the backend here.
KIVO_BACKEND_URL ?= http://127.0.0.1:3210
export KIVO_BACKEND_URL

.PHONY: web-codegen web-export test-web test-web-lint test-web-browser
web-codegen:
	@cd $(WEB) && node tools/codegen.mjs

# web/out: the export that make run serves and the desktop host embeds; built again only when
# a source, the lock file or the backend address changed since the last build.
web-export: web-codegen
	@cd $(WEB) && NEXT_PUBLIC_CONVEX_URL=$(KIVO_BACKEND_URL) node tools/export.mjs

TEST_SUITES += web
test-web: web-codegen
	@cd $(WEB) && npx tsc --noEmit -p tsconfig.json && npx vitest run

# ESLint: the Next.js and TypeScript rules and the import directions between folders.
TEST_SUITES += web-lint
test-web-lint: web-codegen
	@cd $(WEB) && npx eslint . --max-warnings 0 && echo "eslint: no problems"

# Browser tests need the backend runtime; they register once it exists.
ifneq ($(wildcard backend/package.json),)
TEST_SUITES += web-browser
endif
test-web-browser: web-codegen backend-build
	@cd $(WEB) && node tests/browser/run.mjs

# Landing page figures: the water's frame time at 1× and 2×, the page's first paint and bytes.
.PHONY: bench-brand
bench-brand: web-export
	@node bench/brand/water-frames.mjs
	@node bench/brand/landing-load.mjs $(WEB)/out
