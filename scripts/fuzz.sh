#!/usr/bin/env bash
# Runs every fuzz target of a build for FUZZ_SECONDS each (default 120), FUZZ_JOBS at a time
# (default: the cores, never more than there are targets), each from its kept corpus in
# fuzz/corpus/<target>. Afterwards only the inputs that reached code the kept corpus does not
# are merged into it, so it stays small. Prints executions and coverage per target and exits
# non-zero when a target found a fault; the input is kept in <build>/fuzz/findings/<target>/.
#
#   scripts/fuzz.sh [build folder, default build/asan]
#   FUZZ_TARGETS="a b" runs only those; FUZZ_SEED=n repeats a walk.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/asan}" && pwd) || exit 2
seconds=${FUZZ_SECONDS:-120}
list=$build/fuzz/targets.txt
if [ ! -f "$list" ]; then
  echo "fuzz: $list is missing; configure $build with -DKALVO_FUZZ=ON first" >&2
  exit 2
fi
mapfile -t lines < <(grep -v '^$' "$list")
if [ -n "${FUZZ_TARGETS:-}" ]; then  # only these (names separated by spaces)
  chosen=()
  for line in "${lines[@]}"; do
    [[ " $FUZZ_TARGETS " == *" ${line%%$'\t'*} "* ]] && chosen+=("$line")
  done
  lines=("${chosen[@]}")
fi
targets=${#lines[@]}
if [ "$targets" -eq 0 ]; then
  echo "fuzz: no target named ${FUZZ_TARGETS:-} in $list" >&2
  exit 2
fi
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -gt "$targets" ] && jobs=$targets
[ "$jobs" -lt 1 ] && jobs=1

# Two runs on one build would share its logs and work folders.
exec 9>"$build/fuzz/run.lock"
if ! flock -n 9; then
  echo "fuzz: another run is using $build" >&2
  exit 2
fi

logs=$build/fuzz/logs
rm -rf "$logs"
mkdir -p "$logs"
touch "$logs/start"  # findings newer than this are this run's

# One target: the run, then the merge. Its figures go to <logs>/<target>.result.
run_target() {
  local name=$1 field
  shift
  local options=() env=()
  for field in "$@"; do
    if [[ $field == -* ]]; then options+=("$field"); else env+=("$field"); fi
  done
  local bin=$build/fuzz/$name kept=$root/fuzz/corpus/$name work=$build/fuzz/long/$name
  local findings=$build/fuzz/findings/$name/ log=$logs/$name.log
  rm -rf "$work"
  mkdir -p "$work" "$kept" "$findings"
  local before
  before=$(find "$kept" -type f | wc -l)
  local seed=()
  [ -n "${FUZZ_SEED:-}" ] && seed=(-seed="$FUZZ_SEED")
  env "${env[@]}" "$bin" "${options[@]}" "${seed[@]}" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$findings" "$work" "$kept" >"$log" 2>&1
  local status=$?
  # Only inputs that reach an edge the kept corpus does not are kept (hit counts do not
  # count), which keeps the corpus at a few dozen files per target.
  env "${env[@]}" "$bin" "${options[@]}" -merge=1 -use_counters=0 "$kept" "$work" \
    >"$logs/$name.merge.log" 2>&1
  rm -rf "$work"
  local execs cov ft rate
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # A run that stopped on a fault prints no final figures; its last status line has them.
  [ -z "$execs" ] && execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -oE ' cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  ft=$(grep -oE ' ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
  local after fault=""
  after=$(find "$kept" -type f | wc -l)
  [ "$status" -ne 0 ] && fault=$(find "$findings" -type f -newer "$logs/start" -printf '%f ' | head -c 200)
  [ "$status" -ne 0 ] && [ -z "$fault" ] && fault="exit status $status"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "${execs:-0}" "${rate:-?}" "${cov:-?}" \
    "${ft:-?}" "$after" "$((after - before))" "$fault" >"$logs/$name.result"
}

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  exit 130
}
trap stop INT TERM

echo "fuzz: $targets target(s), $seconds s each, $jobs at a time (logs in $logs)"
running=0
for line in "${lines[@]}"; do
  IFS=$'\t' read -r -a fields <<<"$line"
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "${fields[@]}" &
  pids+=($!)
  running=$((running + 1))
done
wait

faults=0
printf '%-20s %12s %8s %7s %7s %7s %5s  %s\n' target executions exec/s cov ft corpus new fault
for line in "${lines[@]}"; do
  name=${line%%$'\t'*}
  if [ ! -f "$logs/$name.result" ]; then
    printf '%-20s did not run (%s)\n' "$name" "$logs/$name.log"
    faults=$((faults + 1))
    continue
  fi
  IFS=$'\t' read -r n execs rate cov ft corpus new fault <"$logs/$name.result"
  printf '%-20s %12s %8s %7s %7s %7s %5s  %s\n' "$n" "$execs" "$rate" "$cov" "$ft" "$corpus" \
    "+$new" "${fault:-none}"
  [ -n "$fault" ] && faults=$((faults + 1))
done
if [ "$faults" -gt 0 ]; then
  echo "fuzz: $faults target(s) found a fault; inputs in $build/fuzz/findings/" >&2
  exit 1
fi
