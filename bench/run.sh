#!/usr/bin/env bash
# make bench: on one private JACK server (dummy driver, 48 kHz, 256 frames), the filter beside
# x42's MIDI pass-through hosted by jalv (the peer) and a client that only copies (the limit);
# then the program's start-up time and memory beside a minimal Qt window with a JACK client;
# then the filter and the peer once more on a private PipeWire daemon through PipeWire's JACK
# (its default configuration and dummy driver, no session manager, the same rate and period).
# Prints one line per figure, a "pipewire:" summary line and a last summary line (jackd's).
#
# Every step has a time limit, and a step that fails says which and why. Clients are stopped
# before the server: a client closing while the server goes away can wait for it forever.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/children.sh"
bin="${KALVO_BENCH_BIN:-$root/build/bin}"
rate=48000
period=256
samples="${KALVO_BENCH_SAMPLES:-1024}"
seconds="${KALVO_BENCH_SECONDS:-3}"
starts="${KALVO_BENCH_STARTS:-5}"
peer_uri="http://gareus.org/oss/lv2/midifilter#passthru"
sides=(filter peer limit)

step="checking the tools"
fail() {
  echo "bench: $step failed: $*" >&2
  exit 1
}
pw_jack="/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/pipewire-0.3/jack"
[ -e "$pw_jack/libjack.so.0" ] || fail "PipeWire's libjack is missing in $pw_jack (scripts/install-deps.sh)"
for tool in jackd jalv jack_midi_latency_test jack_lsp jack_bufsize pipewire pw-metadata Xvfb xdotool timeout; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh)"
done
for tool in kalvo kalvo_filterhost kalvo_bench_stream kalvo_bench_limit kalvo_bench_window; do
  [ -x "$bin/$tool" ] || fail "$bin/$tool is missing (make build)"
done

# One name per user, not per run: JACK frees a dead server's slot in its registry (eight in all)
# only when a server of the same name starts again, so a name per run that was killed fills it.
export JACK_DEFAULT_SERVER="kalvo-bench-$(id -u)"
export JACK_NO_START_SERVER=1
work="$(mktemp -d)"
jackd_pid=""
pw_pid=""
xvfb_pid=""
clients=()  # "pid name", stopped in reverse order before the server

# Ends a child of ours: SIGTERM, then SIGKILL after $3 seconds. Says so when it had to kill.
stop() {
  local pid="$1" name="$2" limit="$3"
  kill -TERM "$pid" 2>/dev/null || true
  wait_bounded "$pid" "$limit"
  if [ "$status" -eq 137 ]; then
    echo "bench: $name did not end within ${limit} s of SIGTERM and was killed" >&2
    return 1
  fi
}
stop_clients() {
  local i ok=0
  for ((i = ${#clients[@]} - 1; i >= 0; i--)); do
    # shellcheck disable=SC2086  # "pid name"
    stop ${clients[i]} 10 || ok=1
  done
  clients=()
  return "$ok"
}
cleanup() {
  set +e
  exec 3>&-
  stop_clients
  [ -n "$jackd_pid" ] && stop "$jackd_pid" jackd 10
  [ -n "$pw_pid" ] && stop "$pw_pid" pipewire 10
  [ -n "$xvfb_pid" ] && stop "$xvfb_pid" Xvfb 10
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ended() { ! alive "$1"; }
# A wedged server or X server must not stop the bench: every query has its own limit.
has_port() { timeout 5 jack_lsp 2>/dev/null | grep -qx "$1"; }
# The last lines a child wrote, for failure messages.
tail_of() { tail -n 5 "$1" 2>/dev/null | sed 's/^/  | /'; }

step="starting the JACK server"
# Other programs (the tests) may hold JACK's few server slots for a while: a jackd that gives
# up at once is started again.
jackd_up() {
  if [ -z "$jackd_pid" ] || ! alive "$jackd_pid"; then
    [ -z "$jackd_pid" ] || wait "$jackd_pid" 2>/dev/null || true
    JACK_NO_AUDIO_RESERVATION=1 jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" \
      >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    sleep 0.2
  fi
  server_answers && alive "$jackd_pid"
}
if ! wait_for 30 jackd_up; then
  alive "$jackd_pid" && why="it runs but does not answer" || why="it gave up each time"
  fail "no answer within 30 s, $why"$'\n'"$(tail_of "$work/jackd.log")"
fi

declare -A in_port=([filter]=kalvo_bench_filter:in [peer]=kalvo_bench_peer:midiin [limit]=kalvo_bench_limit:in)
declare -A out_port=([filter]=kalvo_bench_filter:out [peer]=kalvo_bench_peer:midiout [limit]=kalvo_bench_limit:out)
# jalv reads commands from stdin and ends at its end; it is kept open on descriptor 3.
mkfifo "$work/jalv.in"
# Starts the sides named ($2...) on the server at hand; $1 says which, for messages.
start_sides() {
  local server="$1" side port
  shift
  step="starting the sides on $server"
  for side in "$@"; do
    case "$side" in
      filter) "$bin/kalvo_filterhost" kalvo_bench_filter >"$work/filter.out" 2>&1 & clients+=("$! kalvo_filterhost") ;;
      limit) "$bin/kalvo_bench_limit" kalvo_bench_limit >"$work/limit.out" 2>&1 & clients+=("$! kalvo_bench_limit") ;;
      peer)
        jalv -n kalvo_bench_peer -x "$peer_uri" <"$work/jalv.in" >"$work/peer.out" 2>&1 &
        clients+=("$! jalv")
        exec 3>"$work/jalv.in"
        ;;
    esac
  done
  for side in "$@"; do
    for port in "${in_port[$side]}" "${out_port[$side]}"; do
      wait_for 10 has_port "$port" || fail "port $port did not appear within 10 s"$'\n'"$(tail_of "$work/$side.out")"
    done
  done
}
start_sides jackd "${sides[@]}"

# Round trip and stream through each side named ($2...); the figures go under "$1$side".
declare -A lat jit lost tput cost ccost cl per xr
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
measure() {
  local tag="$1" side attempt out xruns whole limit
  shift
# jack_midi_latency_test: "Average latency: ... (256.00 frames)", "Peak MIDI jitter: ... (0 frames)".
for side in "$@"; do
  step="measuring the round trip through the $side${tag:+ on PipeWire}"
  for attempt in 1 2 3; do
    status=0
    out="$(timeout -k 5 60 jack_midi_latency_test -s "$samples" -t 10 "${in_port[$side]}" "${out_port[$side]}" 2>&1)" ||
      status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then fail "jack_midi_latency_test took over 60 s"; fi
    # A cycle the busy machine ran late loses or delays a message; such a run says nothing of
    # the side, so it is made again, twice at most.
    xruns="$(sed -n 's/^Xruns: *\([0-9]*\).*/\1/p' <<<"$out")"
    if [ "${xruns:-0}" -gt 0 ] && [ "$attempt" -lt 3 ]; then
      echo "bench: the round trip through the $side saw $xruns xruns; measured again" >&2
      continue
    fi
    [ "$status" -eq 0 ] || fail "jack_midi_latency_test ended with status $status"$'\n'"$(tail -n 5 <<<"$out")"
    break
  done
  lat[$tag$side]="$(sed -n 's/^Average latency:.*(\([0-9.]*\) frames).*/\1/p' <<<"$out")"
  jit[$tag$side]="$(sed -n 's/^Peak MIDI jitter:.*(\([0-9.]*\) frames).*/\1/p' <<<"$out")"
  lost[$tag$side]="$(awk '/^Messages sent:/{s=$3} /^Messages received:/{r=$3} END{print s-r}' <<<"$out")"
  if [ -z "${lat[$tag$side]}" ] || [ -z "${jit[$tag$side]}" ]; then
    fail "cannot read its output"$'\n'"$(tail -n 5 <<<"$out")"
  fi
done

for side in "$@"; do
  step="streaming through the $side${tag:+ on PipeWire}"
  # About 12 half-second searches, two two-second cost runs and the sustained run.
  whole="${seconds%.*}"
  limit=$((30 + ${whole:-0}))
  status=0
  out="$(timeout -k 5 "$limit" "$bin/kalvo_bench_stream" "${in_port[$side]}" "${out_port[$side]}" "$seconds" 2>&1)" ||
    status=$?
  # Status 3 is a sustained run that lost events; its figures still stand and show the loss.
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] ||
    fail "kalvo_bench_stream ended with status $status (124: over $limit s): $out"
  tput[$tag$side]="$(field events_per_second "$out")"
  [ -n "${tput[$tag$side]}" ] || fail "no figures: $out"
  cost[$tag$side]="$(field ns_per_event "$out")"
  ccost[$tag$side]="$(field ns_per_event_common "$out")"
  cl[$tag$side]="$(field common_load "$out")"
  per[$tag$side]="$(field per_cycle "$out")"
  xr[$tag$side]="$(field xruns "$out")"
done
}
measure "" "${sides[@]}"

step="stopping the three sides"
exec 3>&-
stop_clients || fail "see above"

# Start-up: each side is started $starts times after one start that is not counted (the
# program's first start registers its file type); the figures are medians. The time runs from
# the fork to the window being viewable on the X server, memory is the resident anonymous
# memory one second later (JACK's shared segment and X's shared images are not in it).
step="starting Xvfb"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_ready() { [ -s "$work/display" ]; }
wait_for 10 display_ready || fail "no display within 10 s"$'\n'"$(tail_of "$work/xvfb.log")"
DISPLAY=":$(cat "$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb
home="$work/home"
mkdir -p "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
unset KALVO_JACK_CLIENT_NAME KALVO_TEST_PROBE

# What the X server was doing, for a program that could not reach it.
x_state() {
  if alive "$xvfb_pid"; then echo "  Xvfb on $DISPLAY is running"; else echo "  Xvfb on $DISPLAY has ended"; fi
  tail_of "$work/xvfb.log"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# One start of $1 (program path) whose main window has the X class $2; sets start_ms, anon_kb.
start_once() {
  local program="$1" class="$2" log="$work/start.log" t0 window=""
  t0="$(now_ms)"
  "$program" >"$log" 2>&1 &
  local pid=$!
  clients+=("$pid $(basename "$program")")
  local deadline=$((t0 + 30000))
  while :; do
    window="$(timeout 5 xdotool search --all --onlyvisible --pid "$pid" --class "^$class\$" 2>/dev/null | head -n 1)" || true
    [ -z "$window" ] || break
    alive "$pid" || fail "it ended before its window was shown"$'\n'"$(tail_of "$log")"$'\n'"$(x_state)"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no window within 30 s"$'\n'"$(tail_of "$log")"
    sleep 0.01
  done
  start_ms=$(($(now_ms) - t0))
  sleep 1
  anon_kb="$(awk '/^Anonymous:/ { print $2 }' "/proc/$pid/smaps_rollup")"
  # On a busy machine a key press now and then goes nowhere; it is pressed again.
  for _ in 1 2 3; do
    timeout 5 xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
    timeout 5 xdotool key ctrl+q >/dev/null 2>&1 || true
    if wait_for 5 ended "$pid"; then break; fi
  done
  wait_bounded "$pid" 1
  unset 'clients[-1]'
  [ "$status" -ne 137 ] || fail "Ctrl+Q, pressed three times, did not end it within 15 s"$'\n'"$(tail_of "$log")"
  [ "$status" -eq 0 ] || fail "it ended with status $status"$'\n'"$(tail_of "$log")"
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A app_class=([program]=kalvo [baseline]=kalvo_bench_window)
declare -A app_path=([program]="$bin/kalvo" [baseline]="$bin/kalvo_bench_window")
declare -A start_list mem_list
for app in program baseline; do
  step="starting the $app (first start, not counted)"
  start_once "${app_path[$app]}" "${app_class[$app]}"
done
# Turn about, so that a busy moment of the machine falls on both.
for ((n = 1; n <= starts; n++)); do
  for app in program baseline; do
    step="starting the $app (start $n of $starts)"
    start_once "${app_path[$app]}" "${app_class[$app]}"
    start_list[$app]+="$start_ms "
    mem_list[$app]+="$anon_kb "
  done
done
# shellcheck disable=SC2086  # the lists are words on purpose
{
  p_start="$(median ${start_list[program]})"; b_start="$(median ${start_list[baseline]})"
  p_mem="$(median ${mem_list[program]})"; b_mem="$(median ${mem_list[baseline]})"
}

step="stopping the JACK server"
stop "$jackd_pid" jackd 10 || fail "see above"
jackd_pid=""

# The filter and the peer on PipeWire's JACK: a private daemon in a runtime folder of its own,
# which its clients find through PIPEWIRE_RUNTIME_DIR; the graph's rate and period are forced
# through its settings metadata, as jackd takes them on its command line.
step="starting PipeWire"
pw_dir="$work/pipewire"
mkdir -m 700 -p "$pw_dir" "$pw_dir/config"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$pw_dir" XDG_CONFIG_HOME="$pw_dir/config" \
  PIPEWIRE_RUNTIME_DIR="$pw_dir" pipewire >"$work/pipewire.log" 2>&1 &
pw_pid=$!
export PIPEWIRE_RUNTIME_DIR="$pw_dir" LD_LIBRARY_PATH="$pw_jack${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# Events as they were sent (PipeWire's libjack turns a Note On of velocity 0 into a Note Off).
export PIPEWIRE_PROPS="{ jack.fix-midi-events = false }"
unset JACK_DEFAULT_SERVER
pw_up() { alive "$pw_pid" && server_answers; }
wait_for 20 pw_up || fail "no answer within 20 s"$'\n'"$(tail_of "$work/pipewire.log")"
for setting in "clock.force-rate $rate" "clock.force-quantum $period"; do
  # shellcheck disable=SC2086  # key and value
  timeout 5 pw-metadata -n settings 0 $setting >/dev/null || fail "pw-metadata could not set $setting"
done
pw_period() { [ "$(timeout 5 jack_bufsize 2>/dev/null | head -n 1)" = "$period" ]; }
wait_for 10 pw_period || fail "the graph did not take $period frames within 10 s"
pw_sides=(filter peer)
start_sides PipeWire "${pw_sides[@]}"
measure pw_ "${pw_sides[@]}"
step="stopping the sides on PipeWire"
exec 3>&-
stop_clients || fail "see above"
step="stopping PipeWire"
stop "$pw_pid" pipewire 10 || fail "see above"
pw_pid=""

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print (a == 0 ? "1.00" : "inf"); else printf "%.2f\n", a / b }'; }
periods() { awk -v l="$1" -v p="$period" 'BEGIN { printf "%.2f\n", l / p }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f\n", k / 1024 }'; }

echo "jack: dummy driver, ${rate} Hz, ${period} frames a period; peer: jalv $peer_uri; limit: kalvo_bench_limit (copies each event, nothing else)"
echo "round-trip latency: filter ${lat[filter]} frames ($(periods "${lat[filter]}") periods), peer ${lat[peer]} frames ($(periods "${lat[peer]}") periods), limit ${lat[limit]} frames ($(periods "${lat[limit]}") periods), minimum ${period} frames; ratio to peer $(ratio "${lat[filter]}" "${lat[peer]}")"
echo "peak jitter: filter ${jit[filter]} frames, peer ${jit[peer]} frames, limit ${jit[limit]} frames; ratio to peer $(ratio "${jit[filter]}" "${jit[peer]}")"
echo "latency test messages lost: filter ${lost[filter]}, peer ${lost[peer]}, limit ${lost[limit]}"
echo "sustained throughput without loss: filter ${tput[filter]} events/s (${per[filter]} a cycle), peer ${tput[peer]} events/s (${per[peer]} a cycle), limit ${tput[limit]} events/s (${per[limit]} a cycle); ratio to peer $(ratio "${tput[filter]}" "${tput[peer]}"), to limit $(ratio "${tput[filter]}" "${tput[limit]}")"
echo "graph cost per event at saturation: filter ${cost[filter]} ns (${per[filter]} a cycle), peer ${cost[peer]} ns (${per[peer]} a cycle), limit ${cost[limit]} ns (${per[limit]} a cycle); ratio to peer $(ratio "${cost[filter]}" "${cost[peer]}"), to limit $(ratio "${cost[filter]}" "${cost[limit]}")"
echo "graph cost per event at a common load: filter ${ccost[filter]} ns (${cl[filter]} a cycle), peer ${ccost[peer]} ns (${cl[peer]} a cycle), limit ${ccost[limit]} ns (${cl[limit]} a cycle); ratio to peer $(ratio "${ccost[filter]}" "${ccost[peer]}"), to limit $(ratio "${ccost[filter]}" "${ccost[limit]}")"
echo "xruns during the sustained run: filter ${xr[filter]}, peer ${xr[peer]}, limit ${xr[limit]}"
echo "start-up to the main window shown (median of ${starts}): program ${p_start} ms, baseline ${b_start} ms (a Qt window with a JACK client); ratio to baseline $(ratio "$p_start" "$b_start")"
echo "resident anonymous memory after start (median of ${starts}): program $(mib "$p_mem") MiB, baseline $(mib "$b_mem") MiB; ratio to baseline $(ratio "$p_mem" "$b_mem")"
echo "pipewire: round-trip latency: filter ${lat[pw_filter]} frames ($(periods "${lat[pw_filter]}") periods), peer ${lat[pw_peer]} frames ($(periods "${lat[pw_peer]}") periods); peak jitter: filter ${jit[pw_filter]} frames, peer ${jit[pw_peer]} frames; messages lost: filter ${lost[pw_filter]}, peer ${lost[pw_peer]}"
echo "pipewire: sustained throughput without loss: filter ${tput[pw_filter]} events/s (${per[pw_filter]} a cycle), peer ${tput[pw_peer]} events/s (${per[pw_peer]} a cycle); graph cost per event at a common load: filter ${ccost[pw_filter]} ns (${cl[pw_filter]} a cycle), peer ${ccost[pw_peer]} ns (${cl[pw_peer]} a cycle); xruns: filter ${xr[pw_filter]}, peer ${xr[pw_peer]}"
echo "pipewire: latency_periods=$(periods "${lat[pw_filter]}") jitter_frames=${jit[pw_filter]} cost_ratio_common=$(ratio "${ccost[pw_filter]}" "${ccost[pw_peer]}")"
echo "latency_periods=$(periods "${lat[filter]}") jitter_frames=${jit[filter]} throughput_ratio=$(ratio "${tput[filter]}" "${tput[peer]}") cost_ratio_common=$(ratio "${ccost[filter]}" "${ccost[peer]}") cost_ratio_saturation=$(ratio "${cost[filter]}" "${cost[peer]}") cost_ratio_limit=$(ratio "${ccost[filter]}" "${ccost[limit]}")"
