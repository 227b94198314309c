#!/usr/bin/env bash
# Starts the program. When no JACK server answers (jack_lsp fails), a private one is started
# on the dummy driver for the program's lifetime and stopped when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/bin/kalvo
if [ ! -x "$program" ]; then
  echo "make run: there is no program to run yet ($program is not built)." >&2
  exit 1
fi

jackd_pid=""
stop_jack() {
  if [ -n "$jackd_pid" ] && kill -0 "$jackd_pid" 2>/dev/null; then
    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
  fi
}
trap stop_jack EXIT
trap 'exit 130' INT TERM

if ! jack_lsp >/dev/null 2>&1; then
  if ! command -v jackd >/dev/null 2>&1; then
    echo "make run: no JACK server answers and jackd is not installed." >&2
    exit 1
  fi
  echo "make run: no JACK server answers; starting one on the dummy driver." >&2
  log="${TMPDIR:-/tmp}/kalvo-jackd-$(id -u).log"
  jackd -d dummy -r 48000 -p 256 >"$log" 2>&1 &
  jackd_pid=$!
  for _ in $(seq 1 100); do
    if jack_lsp >/dev/null 2>&1; then break; fi
    if ! kill -0 "$jackd_pid" 2>/dev/null; then
      echo "make run: the JACK server did not start (see $log)." >&2
      exit 1
    fi
    sleep 0.1
  done
fi

status=0
"$program" "$@" || status=$?
exit "$status"
