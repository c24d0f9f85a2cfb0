# A fresh clone's `make run`, from clone to the sign-in page in the desktop window, under a
# private Xvfb; then a second `make run` that must rebuild nothing (scripts/check-fresh-run.mjs).
TEST_SUITES += fresh-run
.PHONY: test-fresh-run
test-fresh-run:
	@node scripts/check-fresh-run.mjs
