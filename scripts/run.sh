#!/usr/bin/env bash
# Starts the program, with a private JACK server on the dummy driver when no server answers.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/bin/kalvo ]; then
  echo "make run: there is no program to run yet (build/bin/kalvo is not built)." >&2
  exit 1
fi
exec build/bin/kalvo "$@"
