#!/usr/bin/env bash
# End-to-end: the session ended from outside. After a lesson has moved the start
# number, SIGTERM, SIGHUP and the loss of the display save it as leaving the
# start dialog does; a closed standard output does not end the drill.
# Usage: signals_e2e.sh [DRILVA [SOURCE_DIR]]
set -uo pipefail
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE=$(cd "${2:-$here/../..}" && pwd)
DRILVA=${1:-$SOURCE/build/drilva}

source "$here/lib.sh"
require_tools e2e Xvfb xauth mcookie xdotool xwininfo od mkfifo
[ -x "$DRILVA" ] || { echo "e2e: no program at $DRILVA" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/drilva-signals.XXXXXX")

cleanup() {
  stop_xserver
  remove_work_unless_failed e2e
}
trap cleanup EXIT

as_fresh_user
login=$(id -un)
QRI_NAME="${login:0:8}.qri"

# Ten French verbs with one person each: verb n is vn, its form fn.
TABLE=$WORK/t.txt
{
  printf ' ,note,je,\r\n'
  for v in 1 2 3 4 5 6 7 8 9 10; do printf 'v%d,avoir,f%d,\r\n' "$v" "$v"; done
} >"$TABLE"
TITLE="フランス語"

# The program itself, without a wrapper in between, so that a signal sent to
# PROGRAM_PID reaches it; standard output goes where $1 says.
launch_direct() {
  local out=$1
  : >"$WORK/$SCENARIO.stderr"
  "$DRILVA" "$TABLE" >"$out" 2>"$WORK/$SCENARIO.stderr" </dev/null &
  PROGRAM_PID=$!
}

# Runs a lesson of five verbs answered right from the start dialog and waits
# for the dialog to come back (100: the start number moves on by five).
lesson_of_five() {
  focus "$DIALOG"
  press Return
  wait_hidden "the start dialog while the lesson runs" "$DIALOG"
  wait_window "the terminal window" "$TITLE" "$DIALOG"
  TERM_WIN=$WIN
  focus "$TERM_WIN"
  local v
  for v in "$@"; do
    answer "f$v"
    press Return
  done
  press Return  # the score screen
  wait_shown "the start dialog after the lesson" "$DIALOG"
}

# A new X server and progress directory, the program up with its start dialog,
# and one lesson done: the start number is 6 in memory, 1 in the file.
start_and_do_a_lesson() {
  trap stop_xserver EXIT  # each scenario runs in a subshell with its own server
  start_xserver || fail "no X server"
  export XDG_DATA_HOME=$WORK/$SCENARIO-data
  launch_direct "${1:-$WORK/$SCENARIO.stdout}"
  wait_window "the start dialog" "$TITLE"
  DIALOG=$WIN
  lesson_of_five 1 2 3 4 5
  PROGRESS=$XDG_DATA_HOME/drilva/$QRI_NAME
  expect_progress_entry "$PROGRESS" 0 t.txt 1
}

scenario_sigterm_at_the_dialog() {
  start_and_do_a_lesson
  kill -TERM "$PROGRAM_PID"
  wait_exit "SIGTERM"
  expect_status 0
  expect_progress_entry "$PROGRESS" 0 t.txt 6
}

# SIGHUP (the terminal or the SSH session closed) in the middle of an answer:
# that lesson moves nothing, the one before is kept.
scenario_sighup_in_a_lesson() {
  start_and_do_a_lesson
  focus "$DIALOG"
  press Return
  wait_window "the second lesson's terminal" "$TITLE" "$DIALOG"
  focus "$WIN"
  xdo type --delay "$TYPE_DELAY" -- "f" || fail "cannot type"
  kill -HUP "$PROGRAM_PID"
  wait_exit "SIGHUP"
  expect_status 0
  expect_progress_entry "$PROGRESS" 0 t.txt 6
}

# The display goes away (the desktop logs out, the X server dies).
scenario_display_lost() {
  start_and_do_a_lesson
  stop_xserver
  wait_exit "the X server's end"
  expect_status 0
  expect_progress_entry "$PROGRESS" 0 t.txt 6
}

# `drilva t.txt | head -1`: the reader of standard output goes after one line;
# the drill goes on, and leaving the dialog saves as usual.
scenario_closed_stdout() {
  mkfifo "$WORK/stdout.fifo"
  head -n 1 <"$WORK/stdout.fifo" >"$WORK/$SCENARIO.stdout" &
  local reader=$!
  start_and_do_a_lesson "$WORK/stdout.fifo"
  wait "$reader"
  lesson_of_five 6 7 8 9 10
  focus "$DIALOG"
  press Escape
  wait_exit "Esc in the start dialog"
  expect_status 0
  expect_progress_entry "$PROGRESS" 0 t.txt 1  # 6 + 5 is past the last verb: back to 1
  [ "$(cat "$WORK/$SCENARIO.stdout")" = "v1" ] || fail "head did not get the first line"
}

FAILED=0
for SCENARIO in sigterm_at_the_dialog sighup_in_a_lesson display_lost closed_stdout; do
  if ( "scenario_$SCENARIO" ); then
    echo "ok   $SCENARIO"
  else
    echo "FAIL $SCENARIO"
    FAILED=1
  fi
done
[ "$FAILED" -eq 0 ] && echo "e2e: all signal scenarios passed"
exit "$FAILED"
