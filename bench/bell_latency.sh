#!/usr/bin/env bash
# The bell's latency: from the wrong answer's Enter to the first sample of the
# bell above the noise floor, recorded from a private sound server's null sink,
# median of 20 wrong answers, for the sound theme's bell and for our own sound.
# The Enter's moment is the recording's length just before xdotool sends the
# key, so the figure includes xdotool's start, the X server, the program's
# answer check, libcanberra and the sound server's mixing; it does not include
# a sound card's own output latency (the null sink has none).
#
# Run by bench/run (DISPLAY, DRILVA_BENCH_SOURCE, DRILVA_BENCH_BUILD and
# DRILVA_BENCH_WORK set); prints one figure line per sound.
set -uo pipefail
export LC_ALL=C.UTF-8
SOURCE=${DRILVA_BENCH_SOURCE:?}
DRILVA=${DRILVA_BENCH_BUILD:?}/drilva
WORK=$(mktemp -d "${DRILVA_BENCH_WORK:-${TMPDIR:-/tmp}}/bell.XXXXXX")
ATTEMPTS=${DRILVA_BENCH_BELL_ATTEMPTS:-20}
TARGET_MS=50
source "$SOURCE/tests/e2e/lib.sh"
source "$SOURCE/tests/e2e/sound.sh"
trap 'stop_pulse' EXIT

# lib.sh's fail: say why and stop; bench/run reports the benchmark as failed.
SCENARIO=bell-latency
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/runtime XDG_CONFIG_HOME=$WORK/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM DRILVA_BELL
start_pulse || exit 1
TRY_AGAIN="Try again = 'u' [q=quit]"

# One lesson of the French sample: each person gets a wrong answer (x, the bell)
# and then "*" (gives up: no bell). Prints the onsets, in samples, one a line.
measure() {
  local name=$1
  export XDG_DATA_HOME=$WORK/data-$name XDG_CACHE_HOME=$WORK/cache-$name
  start_recording "$name" || exit 1
  launch "$SOURCE/samples/fkatuyou.txt"
  wait_window "the start dialog" "フランス語"
  local dialog=$WIN
  focus "$dialog"
  press Return
  wait_hidden "the start dialog while the lesson runs" "$dialog"
  wait_window "the terminal window" "フランス語" "$dialog"
  focus "$WIN"
  sleep 1
  local floor threshold marks=() n verbs=0
  floor=$(sound_stat 0 "$(recording_mark)" "Maximum amplitude")
  threshold=$(awk -v f="$floor" 'BEGIN { t = 2 * f; if (t < 0.001) t = 0.001; printf "%.4f", t }')
  for ((n = 1; n <= ATTEMPTS; n++)); do
    xdo type --delay 20 -- x || fail "xdotool could not type"
    sleep 0.3
    marks+=("$(recording_mark)")
    press Return
    sleep 0.5
    xdo type --delay 20 -- '*' || fail "xdotool could not type"
    press Return
    sleep 0.2
    if ((n % 6 == 0)); then
      verbs=$((verbs + 1))
      wait_stdout_lines "$TRY_AGAIN" "$verbs"
      press Return
      sleep 0.3
    fi
  done
  sleep 0.5
  stop_recording
  kill "$PROGRAM_PID" 2>/dev/null
  wait "$PROGRAM_PID" 2>/dev/null
  local mark onset
  for mark in "${marks[@]}"; do
    onset=$(onset_after "$mark" "$((SOUND_RATE / 2))" "$threshold")
    [ -n "$onset" ] || { echo "no sound within 500 ms of a wrong answer ($name)" >&2; exit 1; }
    echo "$onset"
  done
}

median_ms() {
  sort -n | awk -v r="$SOUND_RATE" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m * 1000 / r }'
}

measure theme >"$WORK/theme.onsets" || exit 1
mkdir -p "$WORK/no-theme"
XDG_DATA_DIRS=$WORK/no-theme measure own >"$WORK/own.onsets" || exit 1
theme=$(median_ms <"$WORK/theme.onsets")
own=$(median_ms <"$WORK/own.onsets")
for name in theme own; do
  echo "$name: every onset (ms): $(while read -r s; do samples_ms "$s"; echo -n ' '; done <"$WORK/$name.onsets")"
done
load=$(cut -d' ' -f1-3 /proc/loadavg)
# The limit column holds the target itself (tabs cannot carry an empty field).
printf 'figure\tbell: wrong Enter to sound, theme bell, median of %s (ms)\t%s\t%s\t< %s\n' \
  "$ATTEMPTS" "$theme" "$TARGET_MS" "$TARGET_MS"
printf 'figure\tbell: wrong Enter to sound, own sound, median of %s (ms)\t%s\t%s\t< %s\n' \
  "$ATTEMPTS" "$own" "$TARGET_MS" "$TARGET_MS"
echo "load after the bell benchmark: $load"
