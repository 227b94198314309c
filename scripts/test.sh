#!/usr/bin/env bash
# make test: the GCC build, the sanitized suite and the ThreadSanitizer suite.
# The sanitized suite leaves cores idle for minutes (its tests on JACK and X run one at a time
# and mostly wait), so the GCC build and the ThreadSanitizer build run beside it at the lowest
# priority, taking the time the tests leave. Their output goes to
# build/background.log, shown when they fail.
set -uo pipefail
cd "$(dirname "$0")/.."
mk() { make --no-print-directory "$@"; }
started=$SECONDS
phase() { echo "== $1 ($((SECONDS - started)) s)"; }

phase "sanitized build (build/asan)"
mk asan-build || exit 1

phase "sanitized suite, with the GCC and ThreadSanitizer builds beside it (build/background.log)"
mkdir -p build
( nice -n 19 make --no-print-directory test-gcc tsan-build > build/background.log 2>&1 ) &
background=$!
mk asan-suite
suite=$?
wait "$background"
built=$?
if [ "$built" -ne 0 ]; then
  tail -n 60 build/background.log
  echo "The GCC or ThreadSanitizer build failed (build/background.log)."
  exit 1
fi
[ "$suite" -eq 0 ] || exit 1

phase "threading suite (build/tsan)"
mk tsan-suite || exit 1
phase "done"
