#!/usr/bin/env bash
# Runs `make test-<suite>` for every registered suite, keeps going after a failure,
# and ends with one summary line and a non-zero exit when any suite failed.
set -uo pipefail
cd "$(dirname "$0")/.."
passed=0; failed=0; failures=()
for suite in "$@"; do
  echo "=== suite: $suite"
  start=$(date +%s)
  if make --no-print-directory "test-$suite"; then
    passed=$((passed + 1)); echo "=== suite $suite passed ($(( $(date +%s) - start ))s)"
  else
    failed=$((failed + 1)); failures+=("$suite"); echo "=== suite $suite FAILED ($(( $(date +%s) - start ))s)"
  fi
done
((failed)) && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
((failed == 0))
