#!/usr/bin/env bash
# End-to-end tests of the bell: the program in a private X server, typed by
# xdotool, with a private sound server whose null sink is recorded. A wrong
# answer is heard (the theme's bell, the theme chosen in the desktop's settings,
# or our own sound where there is no theme) and a right one is not; with event
# sounds switched off, or without a sound server, the typed row flashes
# instead; DRILVA_BELL=none is silent and DRILVA_BELL=both is heard and seen.
# Usage: run_bell.sh [DRILVA [SOURCE_DIR]]
set -uo pipefail
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE=$(cd "${2:-$here/../..}" && pwd)
DRILVA=${1:-$SOURCE/build/drilva}
FRENCH=$SOURCE/samples/fkatuyou.txt

# Skipped (status 77) only when a tool cannot be had; scripts/test installs them all.
for tool in Xvfb:xvfb xauth:xauth mcookie:util-linux xdotool:xdotool xwininfo:x11-utils \
  timeout:coreutils pulseaudio:pulseaudio pactl:pulseaudio-utils parec:pulseaudio-utils \
  sox:sox python3:python3; do
  command -v "${tool%%:*}" >/dev/null ||
    { echo "bell: SKIPPED: ${tool%%:*} is not installed (Debian package ${tool#*:})" >&2; exit 77; }
done
[ -x "$DRILVA" ] || { echo "bell: no program at $DRILVA" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/drilva-bell.XXXXXX")
source "$here/lib.sh"
source "$here/sound.sh"

cleanup() {
  stop_pulse
  stop_xserver
  remove_work_unless_failed bell
}
trap cleanup EXIT

start_xserver || exit 1
as_fresh_user
unset DRILVA_BELL

WITHIN=$((SOUND_RATE / 5))  # 200 ms
THRESHOLD=0.1%              # above the null sink's silence: -60 dB of full scale

# Starts a lesson of the French sample from start number 1 and leaves the
# terminal's id in TERM_WIN (avoir: ai, as, a, ...).
start_lesson() {
  export XDG_DATA_HOME=$WORK/data-$SCENARIO XDG_CACHE_HOME=$WORK/cache-$SCENARIO
  launch "$FRENCH"
  wait_window "the start dialog" "フランス語"
  local dialog=$WIN
  focus "$dialog"
  press Return
  wait_hidden "the start dialog while the lesson runs" "$dialog"
  wait_window "the terminal window" "フランス語" "$dialog"
  TERM_WIN=$WIN
  focus "$TERM_WIN"
  wait_stdout_lines "présent     avoir" 1
}

# Types a text and waits until it is drawn, then presses Enter at the mark
# MARK (the recording's sample count just before the key).
type_then_enter() {
  xdo type --delay "$TYPE_DELAY" -- "$1" || fail "xdotool could not type '$1'"
  sleep 0.4
  MARK=$(recording_mark)
  press Return
}

# Esc leaves the lesson for the start dialog, and Esc there ends the program.
end_program() {
  press Escape
  wait_window "the start dialog after the lesson" "フランス語" "$TERM_WIN"
  focus "$WIN"
  press Escape
  wait_exit "Esc in the start dialog"
  expect_status 0
}

# A wrong answer is heard within 200 ms; the right one after it is not.
expect_bell_heard() {
  local what=$1
  start_recording "$SCENARIO" || fail "cannot record the sound server"
  start_lesson
  sleep 0.5
  local quiet_end
  quiet_end=$(recording_mark)
  local floor
  floor=$(sound_stat 0 "$quiet_end" "Maximum amplitude")
  awk -v f="$floor" 'BEGIN { exit !(f < 0.001) }' ||
    fail "the recording is not silent before the first key (peak $floor)"

  type_then_enter x
  local wrong=$MARK
  sleep 0.6
  type_then_enter ai
  local right=$MARK
  sleep 0.6
  local onset
  onset=$(onset_after "$wrong" "$WITHIN" "$THRESHOLD")
  [ -n "$onset" ] || fail "no sound within 200 ms after the wrong answer"
  local rms
  rms=$(sound_stat "$((wrong + onset))" "$((SOUND_RATE / 20))" "RMS     amplitude")
  awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || fail "the sound after the wrong answer is too faint (RMS $rms)"
  local after
  after=$(onset_after "$right" "$((SOUND_RATE / 2))" "$THRESHOLD")
  [ -z "$after" ] || fail "a sound $(samples_ms "$after") ms after the right answer"
  echo "  $what: heard $(samples_ms "$onset") ms after the wrong Enter, RMS $rms" >&2
  WRONG_ONSET=$((wrong + onset))
  end_program
  stop_recording
}

# The desktop's sound theme plays its bell.
scenario_theme_bell() {
  expect_bell_heard "the theme's bell"
}

# The rough frequency of the sound heard from the wrong answer's onset, over
# SAMPLES samples, lies strictly between LOW and HIGH Hz; WHAT names the sound.
# Usage: expect_frequency SAMPLES LOW HIGH WHAT
expect_frequency() {
  local freq
  freq=$(sound_stat "$WRONG_ONSET" "$1" "Rough   frequency")
  if [ -z "$freq" ] || [ "$freq" -le "$2" ] || [ "$freq" -ge "$3" ]; then
    fail "the sound heard is not $4 (rough frequency ${freq:-unknown} Hz)"
  fi
}

# No sound theme in the data directories: our own 880 Hz sound is played.
scenario_own_sound() {
  mkdir -p "$WORK/no-theme"
  export XDG_DATA_DIRS=$WORK/no-theme
  expect_bell_heard "our own sound"
  expect_frequency "$((SOUND_RATE * 6 / 100))" 820 940 "our own 880 Hz tone"
}

# DRILVA_BELL=none: a wrong answer is silent.
scenario_bell_none() {
  start_recording "$SCENARIO" || fail "cannot record the sound server"
  export DRILVA_BELL=none
  start_lesson
  sleep 0.5
  type_then_enter x
  sleep 0.6
  local onset
  onset=$(onset_after "$MARK" "$((SOUND_RATE / 2))" "$THRESHOLD")
  [ -z "$onset" ] || fail "DRILVA_BELL=none, yet a sound $(samples_ms "$onset") ms after the wrong answer"
  end_program
  stop_recording
}

# Types a wrong answer and expects the typed row to flash and come back.
expect_flash() {
  xdo type --delay "$TYPE_DELAY" -- x || fail "xdotool could not type 'x'"
  sleep 0.4
  local report=$WORK/$SCENARIO.flash
  python3 "$here/watch_flash.py" "$TERM_WIN" 1500 "$report" &
  local watcher=$!
  local deadline=$((SECONDS + WAIT_SECONDS))
  until [ -e "$report.ready" ]; do
    kill -0 "$watcher" 2>/dev/null || break
    ((SECONDS < deadline)) || fail "the window watcher did not start"
    sleep 0.02
  done
  MARK=$(recording_mark 2>/dev/null || echo 0)
  press Return
  wait "$watcher" || fail "the typed row did not flash and come back: $(cat "$report")"
  echo "  visible bell: $(cat "$report")" >&2
}

# The user's desktop settings (GSettings, here from a key file): their sound theme.
use_desktop_settings() {
  export GSETTINGS_BACKEND=keyfile
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
  printf '[org/gnome/desktop/sound]\n%s\n' "$@" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
}

# The sound theme chosen in the desktop's settings is used: its bell, a 440 Hz tone.
scenario_theme_from_settings() {
  export XDG_CONFIG_HOME=$WORK/config-$SCENARIO XDG_DATA_HOME=$WORK/data-$SCENARIO
  local theme=$XDG_DATA_HOME/sounds/drilva-test
  mkdir -p "$theme/stereo"
  printf '[Sound Theme]\nName=Test\nDirectories=stereo\n\n[stereo]\nOutputProfile=stereo\n' \
    >"$theme/index.theme"
  sox -n -r 44100 -b 16 -c 1 "$theme/stereo/bell.wav" synth 0.15 sine 440 vol 0.5 ||
    fail "sox cannot make the test theme's bell"
  use_desktop_settings "theme-name='drilva-test'"
  expect_bell_heard "the desktop's chosen theme"
  expect_frequency "$((SOUND_RATE / 10))" 400 480 "the chosen theme's 440 Hz bell"
}

# Event sounds switched off in the desktop's settings: no sound, the visible bell instead.
scenario_event_sounds_off() {
  export XDG_CONFIG_HOME=$WORK/config-$SCENARIO
  use_desktop_settings "event-sounds=false"
  start_recording "$SCENARIO" || fail "cannot record the sound server"
  start_lesson
  sleep 0.5
  expect_flash
  sleep 0.3
  local onset
  onset=$(onset_after "$MARK" "$((SOUND_RATE / 2))" "$THRESHOLD")
  [ -z "$onset" ] || fail "event sounds are off, yet a sound $(samples_ms "$onset") ms after the wrong answer"
  end_program
  stop_recording
}

# DRILVA_BELL=both: the wrong answer is heard and the typed row flashes.
scenario_bell_both() {
  export DRILVA_BELL=both
  start_recording "$SCENARIO" || fail "cannot record the sound server"
  start_lesson
  sleep 0.5
  expect_flash
  sleep 0.3
  local onset
  onset=$(onset_after "$MARK" "$WITHIN" "$THRESHOLD")
  [ -n "$onset" ] || fail "DRILVA_BELL=both, yet no sound within 200 ms after the wrong answer"
  end_program
  stop_recording
}

# Without a sound server the typed row flashes and comes back.
scenario_visible_without_server() {
  stop_pulse
  no_pulse
  start_lesson
  sleep 0.5
  expect_flash
  [ ! -s "$WORK/$SCENARIO.stderr" ] || fail "unexpected output: $(cat "$WORK/$SCENARIO.stderr")"
  end_program
}

FAILED=0
run() {
  SCENARIO=$1
  if ("scenario_$1"); then echo "ok   $1"; else echo "FAIL $1"; FAILED=1; fi
}

start_pulse || exit 1
run theme_bell
run own_sound
run bell_none
run theme_from_settings
run event_sounds_off
run bell_both
run visible_without_server
exit "$FAILED"
