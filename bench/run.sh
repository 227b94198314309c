#!/usr/bin/env bash
# make bench: the filter side by side with x42's MIDI pass-through hosted by jalv, on one
# private JACK server (dummy driver, 48 kHz, 256 frames). Prints one line per figure with the
# ratio to the peer and a last summary line.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${KALVO_BENCH_BIN:-$root/build/bin}"
rate=48000
period=256
samples="${KALVO_BENCH_SAMPLES:-1024}"
seconds="${KALVO_BENCH_SECONDS:-3}"
peer_uri="http://gareus.org/oss/lv2/midifilter#passthru"

for tool in jackd jalv jack_midi_latency_test jack_lsp; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
for tool in kalvo_filterhost kalvo_bench_stream; do
  [ -x "$bin/$tool" ] || { echo "bench: $bin/$tool is missing (make build)" >&2; exit 1; }
done

export JACK_DEFAULT_SERVER="kalvo-bench-$$"
export JACK_NO_START_SERVER=1
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

JACK_NO_AUDIO_RESERVATION=1 jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" \
  >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log" >&2; echo "bench: jackd did not start" >&2; exit 1; }

"$bin/kalvo_filterhost" kalvo_bench_filter >"$work/host.out" 2>&1 &
pids+=($!)
# jalv reads commands from stdin and ends at its end; keep it open.
mkfifo "$work/jalv.in"
jalv -n kalvo_bench_peer -x "$peer_uri" <"$work/jalv.in" >"$work/jalv.out" 2>&1 &
pids+=($!)
exec 3>"$work/jalv.in"

wait_port() {
  for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -qx "$1" && return 0; sleep 0.1; done
  echo "bench: port $1 did not appear" >&2
  cat "$work/host.out" "$work/jalv.out" >&2
  exit 1
}
filter_in=kalvo_bench_filter:in
filter_out=kalvo_bench_filter:out
peer_in=kalvo_bench_peer:midiin
peer_out=kalvo_bench_peer:midiout
for port in "$filter_in" "$filter_out" "$peer_in" "$peer_out"; do wait_port "$port"; done

# jack_midi_latency_test: "Average latency: ... (256.00 frames)", "Peak MIDI jitter: ... (0 frames)".
latency() {
  local out
  out="$(jack_midi_latency_test -s "$samples" -t 10 "$1" "$2" 2>&1)" || {
    echo "$out" >&2; echo "bench: latency test through $1 failed" >&2; exit 1; }
  local avg peak lost
  avg="$(sed -n 's/^Average latency:.*(\([0-9.]*\) frames).*/\1/p' <<<"$out")"
  peak="$(sed -n 's/^Peak MIDI jitter:.*(\([0-9.]*\) frames).*/\1/p' <<<"$out")"
  lost="$(awk '/^Messages sent:/{s=$3} /^Messages received:/{r=$3} END{print s-r}' <<<"$out")"
  [ -n "$avg" ] && [ -n "$peak" ] || { echo "$out" >&2; echo "bench: cannot read the latency test" >&2; exit 1; }
  echo "$avg $peak $lost"
}

read -r f_lat f_jit f_lost < <(latency "$filter_in" "$filter_out")
read -r p_lat p_jit p_lost < <(latency "$peer_in" "$peer_out")

field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
stream() {
  local out
  out="$("$bin/kalvo_bench_stream" "$1" "$2" "$seconds")" || true
  [ -n "$(field events_per_second "$out")" ] || { echo "bench: stream through $1 failed: $out" >&2; exit 1; }
  echo "$out"
}
f_stream="$(stream "$filter_in" "$filter_out")"
p_stream="$(stream "$peer_in" "$peer_out")"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print (a == 0 ? "1.00" : "inf"); else printf "%.2f\n", a / b }'; }

f_tput="$(field events_per_second "$f_stream")"; p_tput="$(field events_per_second "$p_stream")"
f_cost="$(field ns_per_event "$f_stream")"; p_cost="$(field ns_per_event "$p_stream")"
f_ccost="$(field ns_per_event_common "$f_stream")"; p_ccost="$(field ns_per_event_common "$p_stream")"
f_cl="$(field common_load "$f_stream")"; p_cl="$(field common_load "$p_stream")"
f_per="$(field per_cycle "$f_stream")"; p_per="$(field per_cycle "$p_stream")"
f_xr="$(field xruns "$f_stream")"; p_xr="$(field xruns "$p_stream")"
f_periods="$(awk -v l="$f_lat" -v p="$period" 'BEGIN { printf "%.2f\n", l / p }')"
p_periods="$(awk -v l="$p_lat" -v p="$period" 'BEGIN { printf "%.2f\n", l / p }')"

echo "jack: dummy driver, ${rate} Hz, ${period} frames a period; peer: jalv $peer_uri"
echo "round-trip latency: filter ${f_lat} frames (${f_periods} periods), peer ${p_lat} frames (${p_periods} periods), minimum ${period} frames; ratio to peer $(ratio "$f_lat" "$p_lat")"
echo "peak jitter: filter ${f_jit} frames, peer ${p_jit} frames; ratio to peer $(ratio "$f_jit" "$p_jit")"
echo "latency test messages lost: filter ${f_lost}, peer ${p_lost}"
echo "sustained throughput without loss: filter ${f_tput} events/s (${f_per} a cycle), peer ${p_tput} events/s (${p_per} a cycle); ratio to peer $(ratio "$f_tput" "$p_tput")"
echo "graph cost per event at saturation: filter ${f_cost} ns (${f_per} a cycle), peer ${p_cost} ns (${p_per} a cycle); ratio to peer $(ratio "$f_cost" "$p_cost")"
echo "graph cost per event at a common load: filter ${f_ccost} ns (${f_cl} a cycle), peer ${p_ccost} ns (${p_cl} a cycle); ratio to peer $(ratio "$f_ccost" "$p_ccost")"
echo "xruns during the sustained run: filter ${f_xr}, peer ${p_xr}"
echo "latency_periods=${f_periods} jitter_frames=${f_jit} throughput_ratio=$(ratio "$f_tput" "$p_tput")"
