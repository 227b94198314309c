# Shell helpers for scripts that run children of their own (make soak, make bench): every
# wait has a limit, so a wedged child or server never holds the script.

# True while process $1 runs (a zombie counts as ended).
alive() {
  local state
  state="$(awk '/^State:/ { print $2 }' "/proc/$1/status" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
# Waits at most $2 seconds for child $1 to end, then kills it; sets status (137: killed).
# It polls: a watchdog in a subshell would start with this shell's traps.
wait_bounded() {
  local pid="$1" deadline=$((SECONDS + $2))
  while alive "$pid" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  alive "$pid" && kill -KILL "$pid" 2>/dev/null
  status=0
  wait "$pid" 2>/dev/null || status=$?
}
# Runs the command after $1 until it succeeds, for at most $1 seconds.
wait_for() {
  local limit="$1"
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
server_answers() { timeout 5 jack_lsp >/dev/null 2>&1; }
