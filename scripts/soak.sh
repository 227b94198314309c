#!/usr/bin/env bash
# make soak: the sanitized program (ASan + UBSan, the build of `make test`) under Xvfb with a
# private home and a private JACK server, for SOAK_SECONDS, driven by random user actions
# through xdotool (rows' pop-ups, slave and record boxes, the title, the View and MIDI menus,
# projects saved and opened through the panels and the recent list, language and preference
# changes, the other windows) while kalvo-midi-flood floods its input with every kind of event
# and, every SOAK_RESTART_EVERY seconds or so, the JACK server is stopped and started again.
# The actions and their timing come from SOAK_SEED, so a failing walk can be replayed.
#
# At the end it checks that the program still answers and quits with status 0, that no
# sanitizer wrote a report, that memory did not keep growing, and (after one more restart)
# that kalvo-midi-check sees every event pass as the filter's rules say. One summary line of
# figures; the exit status is non-zero on any failure. Logs stay in <build>/soak/.
#
#   scripts/soak.sh [build folder, default build/asan]
#   SOAK_SECONDS (600), SOAK_SEED (from the clock), SOAK_RESTARTS (1; 0: never restart JACK),
#   SOAK_RESTART_EVERY (60 s on average), SOAK_EVENTS (16 events a cycle),
#   SOAK_HEAP_SLACK_MB (4) and SOAK_RSS_SLACK_MB (64): how far the live heap's and the
#   resident size's peaks in the last quarter of the run may exceed those of the first.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/children.sh"
build="$(cd "${1:-$root/build/asan}" && pwd)" || exit 2
bin="$build/bin"
seconds="${SOAK_SECONDS:-600}"
seed="${SOAK_SEED:-$(($(date +%s) % 1000000))}"
restarts="${SOAK_RESTARTS:-1}"
restart_every="${SOAK_RESTART_EVERY:-60}"
events="${SOAK_EVENTS:-16}"
slack_mb="${SOAK_RSS_SLACK_MB:-64}"
heap_slack_mb="${SOAK_HEAP_SLACK_MB:-4}"
rate=48000
period=256

say() { echo "soak: $*"; }
fail_now() {
  echo "soak: $* (seed $seed)" >&2
  exit 1
}
for tool in Xvfb xdotool jackd jack_lsp timeout; do
  command -v "$tool" >/dev/null || fail_now "$tool is missing (scripts/install-deps.sh)"
done
for tool in kalvo_probed kalvoctl kalvo-midi-flood kalvo-midi-check; do
  [ -x "$bin/$tool" ] || fail_now "$bin/$tool is missing (build $build first)"
done

out="$build/soak"
exec 9>"$build/soak.lock"
flock -n 9 || fail_now "another soak is using $build"
rm -rf "$out"
mkdir -p "$out/home/run" "$out/probe" "$out/sanitizer" "$out/tools-sanitizer" "$out/songs"
chmod 700 "$out/home/run"
say "seed $seed, ${seconds} s, restarts $([ "$restarts" = 0 ] && echo off || echo "every ~${restart_every} s"), ${events} events a cycle; logs in $out"

# One name per user: JACK frees a dead server's slot in its registry (eight in all) only when
# a server of the same name starts again.
JACK_DEFAULT_SERVER="kalvo-soak-$(id -u)"
export JACK_DEFAULT_SERVER
export JACK_NO_START_SERVER=1
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_DATA_HOME="$out/home/.local/share"
export XDG_RUNTIME_DIR="$out/home/run" QT_QPA_PLATFORM=xcb
unset KALVO_JACK_CLIENT_NAME
# The tools are sanitized too; their reports are kept apart from the program's.
export ASAN_OPTIONS="detect_leaks=0:log_path=$out/tools-sanitizer/asan"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$out/tools-sanitizer/ubsan"
# A small quarantine, so that ASan's own holding of freed memory levels off in the first
# quarter and the memory bound below sees the program's growth, not the allocator's.
program_asan="detect_leaks=1:quarantine_size_mb=32:log_path=$out/sanitizer/asan"
program_ubsan="print_stacktrace=1:log_path=$out/sanitizer/ubsan"
program_lsan="suppressions=$root/tests/platform/interface/lsan.supp:print_suppressions=0"


xvfb_pid="" jackd_pid="" program_pid="" flood_pid=""
cleanup() {
  set +e
  for pid in "$flood_pid" "$program_pid"; do
    [ -n "$pid" ] && alive "$pid" && kill -TERM "$pid" && wait_bounded "$pid" 10
  done
  [ -n "$jackd_pid" ] && kill -TERM "$jackd_pid" 2>/dev/null && wait_bounded "$jackd_pid" 10
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait_bounded "$xvfb_pid" 10
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- the random walk: bash's generator, seeded once; never drawn in a subshell ---
RANDOM="$seed"
pick() { r=$((RANDOM % ($2 - $1 + 1) + $1)); }  # sets r to a number from $1 to $2

jackd_start() {
  JACK_NO_AUDIO_RESERVATION=1 jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" \
    >>"$out/jackd.log" 2>&1 &
  jackd_pid=$!
  # Another program may hold JACK's last server slot for a moment: a server that gave up is
  # started again.
  local deadline=$((SECONDS + 30))
  until server_answers; do
    if ! alive "$jackd_pid"; then
      wait "$jackd_pid" 2>/dev/null
      [ "$SECONDS" -lt "$deadline" ] || return 1
      sleep 0.5
      JACK_NO_AUDIO_RESERVATION=1 jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" \
        >>"$out/jackd.log" 2>&1 &
      jackd_pid=$!
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
restarts_done=0
jackd_restart() {
  kill -TERM "$jackd_pid" 2>/dev/null
  wait_bounded "$jackd_pid" 10
  [ "$status" -ne 137 ] || say "jackd did not end within 10 s of SIGTERM and was killed"
  pick 0 2
  sleep "$r"  # a while with no server at all
  jackd_start || fail_now "the JACK server did not come back within 30 s: $(tail -n 3 "$out/jackd.log")"
  restarts_done=$((restarts_done + 1))
}

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
display_ready() { [ -s "$out/display" ]; }
wait_for 10 display_ready || fail_now "Xvfb gave no display within 10 s"
DISPLAY=":$(cat "$out/display")"
export DISPLAY
jackd_start || fail_now "no JACK server within 30 s: $(tail -n 3 "$out/jackd.log")"

report="$out/probe/window.txt"
reported() { sed -n "s/^$1=//p" "$report" 2>/dev/null | head -n 1; }
# The program rewrites its report a few times a second while its window's thread answers.
answers() { alive "$program_pid" && [ -n "$(find "$report" -newermt '-5 seconds' 2>/dev/null)" ]; }

KALVO_TEST_PROBE="$out/probe" ASAN_OPTIONS="$program_asan" UBSAN_OPTIONS="$program_ubsan" \
  LSAN_OPTIONS="$program_lsan" "$bin/kalvo_probed" >"$out/program.log" 2>&1 &
program_pid=$!
has_report() { [ -s "$report" ]; }
wait_for 60 has_report || fail_now "the program gave no window report within 60 s: $(tail -n 5 "$out/program.log")"
window_of() { timeout 5 xdotool search --all --pid "$program_pid" --class kalvo 2>/dev/null | head -n 1; }
window="$(window_of)"
[ -n "$window" ] || fail_now "no window of the program"
app_name="$(reported app_name)"
in_port="VintaroKalivox:$app_name IN"
out_port="VintaroKalivox:$app_name OUT"

"$bin/kalvo-midi-flood" -n kalvo-soak-flood -s "$seed" -e "$events" -i "$in_port" -o "$out_port" \
  >"$out/flood.log" 2>&1 &
flood_pid=$!

# --- xdotool, each call with a time limit: a wedged X server must not stop the soak ---
xdo() { timeout 5 xdotool "$@" >/dev/null 2>&1; }
visible() { timeout 5 xdotool search --all --onlyvisible --pid "$program_pid" 2>/dev/null; }
newest() { visible | sort -n | tail -n 1; }
focus_newest() {
  local id
  id="$(newest)"
  [ -n "$id" ] && xdo windowfocus --sync "$id"
}
keys() { xdo key --delay 60 "$@"; }
# Without a window manager the main window gets the keyboard back only by a click into it,
# here on the master row's label, which changes nothing.
click_into() { xdo mousemove --window "$window" 12 45 click 1; sleep 0.2; }
click_at() { xdo mousemove --window "$window" "$1" "$2" click 1; }
centre_of() {  # "left top right bottom" of a reported frame → cx, cy
  local l t rt b
  read -r l t rt b <<<"$(reported "$1")"
  [ -n "${b:-}" ] || return 1
  cx=$(((${l%.*} + ${rt%.*}) / 2)) cy=$(((${t%.*} + ${b%.*}) / 2))
}
# Opens the main menu ("/" or a click on the icon), then presses each step (keys separated
# by spaces) into the newest menu on screen.
main_menu() {
  click_into
  if ((RANDOM % 2)); then keys slash; else xdo mousemove --window "$window" 12 12 click 1; fi
  local step
  for step in "$@"; do
    sleep 0.3
    focus_newest
    # shellcheck disable=SC2086  # the keys of a step are words
    keys $step
  done
}
down_keys() {  # $1 Down presses
  local list=() i
  for ((i = 0; i < $1; i++)); do list+=(Down); done
  [ "${#list[@]}" -gt 0 ] && keys "${list[@]}"
}
shown_rows() { sed -n 's/^field_\([0-9]*\)=.*/\1/p' "$report" 2>/dev/null; }

actions=0
declare -A done_by_kind
a_row_menu() {
  local rows
  mapfile -t rows < <(shown_rows)
  local key=field_master
  if [ "${#rows[@]}" -gt 0 ] && ((RANDOM % 5)); then
    pick 0 $((${#rows[@]} - 1))
    key="field_${rows[r]}"
  fi
  centre_of "$key" || return 0
  click_at "$cx" "$cy"
  sleep 0.3
  focus_newest
  pick 0 12
  down_keys "$r"
  if ((RANDOM % 3 == 0)); then
    keys Right
    pick 0 8
    down_keys "$r"
  fi
  if ((RANDOM % 6)); then keys Return; else keys Escape; fi
}
a_slave() {
  local rows
  mapfile -t rows < <(shown_rows)
  [ "${#rows[@]}" -gt 0 ] || return 0
  pick 0 $((${#rows[@]} - 1))
  centre_of "slave_${rows[r]}" && click_at "$cx" "$cy"
}
a_record() { centre_of d4_frame && click_at "$cx" "$cy"; }
a_title() {
  centre_of title_frame || return 0
  click_at "$cx" "$cy"
  keys ctrl+a
  pick 1 999
  xdo type --delay 20 "Soak $r"
  keys Return
  click_into
}
a_view() {
  local entries=(1 2 3 4 5 6 7 8 9 a b c d e f g h s)
  pick 0 $((${#entries[@]} - 1))
  main_menu v "${entries[r]}"
}
a_midi() {
  local menu=i entries=(1 2 3 4 d c)
  ((RANDOM % 2)) && menu=o
  pick 0 5
  main_menu "$menu" "${entries[r]}"
}
song() { pick 1 4; file="$out/songs/song$r.kvop"; }
a_new() { click_into; keys ctrl+n; }
a_save() { click_into; keys ctrl+s; sleep 0.5; type_into_panel; }
a_save_as() { click_into; keys ctrl+2; sleep 0.5; type_into_panel; }
a_open() { click_into; keys ctrl+o; sleep 0.5; type_into_panel; }
# Whatever panel opened gets a song's path (or is left with Escape now and then).
type_into_panel() {
  [ "$(visible | wc -l)" -gt 1 ] || return 0
  focus_newest
  if ((RANDOM % 8 == 0)); then keys Escape; return 0; fi
  song
  xdo type --delay 10 "$file"
  keys Return
}
a_recent() {
  pick 1 4
  main_menu f "Down Down Right" "$r"
}
a_language() {
  main_menu t p
  sleep 0.5
  local prefs
  prefs="$(timeout 5 xdotool search --all --onlyvisible --pid "$program_pid" --name '^(Preferences|設定)$' 2>/dev/null | head -n 1)"
  [ -n "$prefs" ] || return 0
  # The language field's button: English first, then the built-in Japanese.
  xdo mousemove --window "$prefs" 200 91 click 1
  sleep 0.4
  focus_newest
  if ((RANDOM % 2)); then keys Down Return; else keys Down Down Return; fi
  sleep 0.3
  xdo windowfocus --sync "$prefs"
  if ((RANDOM % 4)); then keys Return; else keys Escape; fi
}
a_prefs() {
  main_menu t p
  sleep 0.5
  focus_newest
  # The boxes by their letters (C: no confirmation, F: note-on flash), then OK or Cancel.
  if ((RANDOM % 2)); then keys c; else keys f; fi
  if ((RANDOM % 3)); then keys Return; else keys Escape; fi
}
# The common preferences window: now and then another accelerator format (A gives the format
# field the focus, Space opens its menu; only formats with letters, which the walk's keys
# rely on), then OK, Cancel or Default and OK by their letters.
a_shared() {
  main_menu t s
  sleep 0.5
  focus_newest
  if ((RANDOM % 2)); then
    keys a space
    sleep 0.3
    focus_newest
    pick 1 3
    down_keys "$r"
    keys Return
    sleep 0.3
    focus_newest
  fi
  local endings=(o c "d o")
  pick 0 2
  # shellcheck disable=SC2086  # the keys are words
  keys ${endings[r]}
}
a_about() {
  main_menu h a
  sleep 0.5
  focus_newest
  keys Return  # OK, its default button
}
a_menu_away() { main_menu Escape; }

# Kinds and weights.
kinds=(row_menu slave record title view midi new save save_as open recent language prefs shared about menu_away)
weights=(24 10 4 5 8 10 4 4 6 6 4 4 3 2 2 4)
total_weight=0
for w in "${weights[@]}"; do total_weight=$((total_weight + w)); done
one_action() {
  pick 1 "$total_weight"
  local i acc=0
  for ((i = 0; i < ${#kinds[@]}; i++)); do
    acc=$((acc + weights[i]))
    if [ "$r" -le "$acc" ]; then
      kind="${kinds[i]}"
      echo "$SECONDS $kind" >>"$out/actions.log"
      "a_$kind"
      done_by_kind[$kind]=$((${done_by_kind[$kind]:-0} + 1))
      actions=$((actions + 1))
      return
    fi
  done
}

# Boxes are answered and windows left open are closed, so the next action starts from the
# main window alone.
alerts_seen=0
stuck=0
settle() {
  sleep 0.2
  for _ in 1 2 3 4 5; do
    local count
    count="$(grep -c '^--$' "$out/probe/alerts.txt" 2>/dev/null)" || count=0
    if [ "$count" -gt "$alerts_seen" ]; then
      alerts_seen="$count"
      focus_newest
      keys Return
      sleep 0.3
      continue
    fi
    [ "$(visible | wc -l)" -le 1 ] && return 0
    focus_newest
    keys Escape
    sleep 0.3
  done
  # Kept in the log: a window that neither Return nor Escape closes is a dead end for a user
  # without a window manager too. Its default button is tried once more.
  local id
  for id in $(visible); do
    [ "$id" = "$window" ] || echo "$SECONDS still open: $(timeout 5 xdotool getwindowname "$id" 2>/dev/null)" >>"$out/actions.log"
  done
  focus_newest
  keys Return
  stuck=$((stuck + 1))
}

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$program_pid/status" 2>/dev/null; }
declare -A states_seen
failures=()
silent=0
next_sample=$SECONDS
next_restart=$((SECONDS + restart_every))
end=$((SECONDS + seconds))
while [ "$SECONDS" -lt "$end" ]; do
  if ! alive "$program_pid"; then
    failures+=("the program ended during the walk (after $actions actions)")
    break
  fi
  if [ "$SECONDS" -ge "$next_sample" ]; then
    echo "$SECONDS $(rss_kb) $(reported heap_bytes)" >>"$out/memory.log"
    # What the window shows, to count the states the walk led it through.
    states_seen["$(grep -E '^(language|title|proj_title|insts|shown|d4|no_confirm)=' "$report" 2>/dev/null | md5sum)"]=1
    next_sample=$((next_sample + 5))
    # A window thread that stays away for half a minute is a hang, not a busy moment.
    if answers; then
      silent=0
    else
      silent=$((silent + 1))
      say "no fresh window report at ${SECONDS} s"
      if [ "$silent" -eq 6 ]; then failures+=("the program did not answer for 30 s, up to ${SECONDS} s"); fi
    fi
  fi
  if [ "$restarts" != 0 ] && [ "$SECONDS" -ge "$next_restart" ]; then
    jackd_restart
    pick $((restart_every / 2)) $((restart_every * 3 / 2))
    next_restart=$((SECONDS + r))
  fi
  one_action
  settle
  pick 0 3
  sleep "0.$r"
done
say "walk over: $actions actions, $restarts_done restarts"

# --- the checks ---
program_ok=1
alive "$program_pid" || program_ok=0
kill -TERM "$flood_pid" 2>/dev/null
wait_bounded "$flood_pid" 10
flood_pid=""
flood_line="$(grep '^# flood' "$out/flood.log" | tail -n 1)"
read -r _ _ _ sent _ received _ sessions _ <<<"${flood_line:-# flood sent ? received ? sessions ?}"

check_line="(not run)"
if [ "$program_ok" = 1 ]; then
  settle
  if [ "$restarts" != 0 ]; then
    jackd_restart
    ports_back() { timeout 5 jack_lsp 2>/dev/null | grep -qxF "$in_port"; }
    wait_for 15 ports_back || failures+=("the program's ports did not come back within 15 s of the last restart")
  fi
  # Known voices: the record box off (a GM System On would reset them), then every channel
  # set by scripting, half to a voice and half to pass their programs.
  [ "$(reported d4)" = 1 ] && a_record
  timeout 20 "$bin/kalvoctl" set Voice of Channel 0 to -9 >>"$out/check.log" 2>&1
  chosen=()
  for ((c = 1; c <= 16; c++)); do
    pick 0 1
    if [ "$r" = 0 ]; then chosen+=(-9); else pick 1 128; chosen+=($((r - 1))); fi
    v="${chosen[c - 1]}"
    [ "$v" = -9 ] || v=$((v + 1))
    timeout 20 "$bin/kalvoctl" set Voice of Channel "$c" to "$v" >>"$out/check.log" 2>&1 ||
      failures+=("kalvoctl could not set channel $c")
  done
  shows_chosen() { [ "$(reported insts)" = "${chosen[*]}" ]; }
  wait_for 10 shows_chosen || failures+=("the window shows $(reported insts), not the voices set: ${chosen[*]}")
  timeout 60 "$bin/kalvo-midi-check" -n kalvo-soak-check -i "$in_port" -o "$out_port" -p "${chosen[*]}" \
    >>"$out/check.log" 2>&1
  check_status=$?
  check_line="$(grep '^# check sent' "$out/check.log" | tail -n 1)"
  [ "$check_status" -eq 0 ] || failures+=("the events did not pass as the filter's rules say: $(grep -v '^RPLY' "$out/check.log" | tail -n 7 | tr '\n' ';')")
  answers || failures+=("the program gave no fresh window report at the end")
  # Quit as a user does.
  click_into
  xdo windowfocus --sync "$window"
  keys ctrl+q
  wait_bounded "$program_pid" 60
  program_pid=""
  if [ "$status" -eq 137 ]; then
    failures+=("Ctrl+Q did not end the program within 60 s")
  elif [ "$status" -ne 0 ]; then
    failures+=("the program ended with status $status")
  fi
else
  wait "$program_pid" 2>/dev/null
  status=$?
  failures+=("the program had ended (status $status)")
  program_pid=""
fi

# Sanitizers write one log per process; an empty folder is the only good answer.
reports="$(find "$out/sanitizer" -type f -size +0 | wc -l)"
[ "$reports" -eq 0 ] || failures+=("$reports sanitizer report(s): $(find "$out/sanitizer" -type f -size +0 | tr '\n' ' ')")
tool_reports="$(find "$out/tools-sanitizer" -type f -size +0 | wc -l)"
[ "$tool_reports" -eq 0 ] || failures+=("$tool_reports sanitizer report(s) of the tools in $out/tools-sanitizer")

# Memory, from a sample every 5 s: the peak of the last quarter of the run against the peak
# of the first. Peaks, not single samples, so that one busy moment decides nothing; by the end
# of the first quarter start-up is over and ASan's quarantine is full, so a bounded program
# stays within the slack while a leak that goes on does not. Two series: the live heap as the
# sanitizer's allocator counts it, which a leak moves byte for byte, and the resident size,
# most of which under ASan is its shadow and its caches, so its slack is wider.
memory_line="$(awk -v rss_slack="$slack_mb" -v heap_slack="$heap_slack_mb" '
  NF >= 2 { t[++n] = $1; rss[n] = $2 * 1024; heap[n] = (NF >= 3 ? $3 : 0) }
  function peak(series, from, to,   i, p) { p = 0; for (i = from; i <= to; i++) if (series[i] > p) p = series[i]; return p }
  function slope(series,   i, h, m, x, sx, sy, sxx, sxy) {  # least squares over the second half, MiB a minute
    h = int(n / 2); m = n - h
    for (i = h + 1; i <= n; i++) { x = t[i] / 60; sx += x; sy += series[i]; sxx += x * x; sxy += x * series[i] }
    return (m * sxx - sx * sx) ? (m * sxy - sx * sy) / (m * sxx - sx * sx) / 1048576 : 0
  }
  END {
    if (n < 8) { print "too few memory samples (" n ")"; exit 1 }
    q = int(n / 4); mib = 1048576
    r1 = peak(rss, 1, q); r4 = peak(rss, n - q + 1, n); h1 = peak(heap, 1, q); h4 = peak(heap, n - q + 1, n)
    printf "rss_start=%.1fMiB rss_end=%.1fMiB rss_max=%.1fMiB rss_quarter_peaks=%.1f/%.1fMiB rss_slope=%.2fMiB/min heap_start=%.1fMiB heap_end=%.1fMiB heap_quarter_peaks=%.1f/%.1fMiB heap_slope=%.3fMiB/min\n",
      rss[1] / mib, rss[n] / mib, peak(rss, 1, n) / mib, r1 / mib, r4 / mib, slope(rss),
      heap[1] / mib, heap[n] / mib, h1 / mib, h4 / mib, slope(heap)
    exit (r4 - r1 > rss_slack * mib || h4 - h1 > heap_slack * mib || h4 == 0) ? 1 : 0
  }' "$out/memory.log" 2>/dev/null)" ||
  failures+=("memory grew: $memory_line (slack: resident ${slack_mb} MiB, heap ${heap_slack_mb} MiB)")

kinds_line=""
for kind in "${kinds[@]}"; do kinds_line+=" $kind=${done_by_kind[$kind]:-0}"; done
say "actions by kind:$kinds_line"
say "check: $check_line"
echo "soak: seed=$seed seconds=$seconds actions=$actions restarts=$restarts_done states_seen=${#states_seen[@]} windows_left_open=$stuck flood_sent=$sent flood_received=$received flood_sessions=$sessions $memory_line sanitizer_reports=$reports"
if [ "${#failures[@]}" -gt 0 ]; then
  for failure in "${failures[@]}"; do echo "soak: FAILED: $failure" >&2; done
  echo "soak: replay with SOAK_SEED=$seed (logs in $out)" >&2
  exit 1
fi
say "passed"
