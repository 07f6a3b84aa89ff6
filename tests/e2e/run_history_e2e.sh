#!/usr/bin/env bash
# End-to-end test of the learning record in the real program: two lessons in a
# private X server, then the history window opened from the start dialog by its
# access key, and the same record from the command line.
# Usage: run_history_e2e.sh [DRILVA [SOURCE_DIR]]
# With DRILVA_E2E_SCREENSHOTS=dir the window's picture is copied there.
set -uo pipefail
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE=$(cd "${2:-$here/../..}" && pwd)
DRILVA=${1:-$SOURCE/build/drilva}
FRENCH=$SOURCE/samples/fkatuyou.txt
TRY_AGAIN="Try again = 'u' [q=quit]"

source "$here/lib.sh"
require_tools "history e2e" Xvfb xauth mcookie xdotool xwininfo timeout od
[ -x "$DRILVA" ] || { echo "history e2e: no program at $DRILVA" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/drilva-history-e2e.XXXXXX")

cleanup() {
  stop_xserver
  remove_work_unless_failed "history e2e"
}
trap cleanup EXIT

start_xserver || exit 1
as_fresh_user
export XDG_DATA_HOME=$WORK/data

# One verb of six persons: the first person with this many empty attempts (one
# error each) before giving up with "*", the other five given up at once.
verb_with_errors() {
  local errors=$1 i
  for ((i = 0; i < errors; i++)); do press Return; done
  answer '*'
  for i in 1 2 3 4 5; do answer '*'; done
}

# A lesson from the dialog with the errors of each of its five verbs.
lesson() {
  local dialog=$1 verbs=$2
  shift 2
  focus "$dialog"
  press Return
  wait_hidden "the start dialog while the lesson runs" "$dialog"
  wait_window "the terminal window" "フランス語" "$dialog"
  local term=$WIN n=0
  focus "$term"
  for errors in "$@"; do
    verb_with_errors "$errors"
    n=$((n + 1))
    wait_stdout_lines "$TRY_AGAIN" $((verbs + n))
    press Return
  done
  wait_stdout_lines "Score:$(printf '%4d' "$SCORE")" 1
  press Return
  wait_shown "the start dialog after the lesson" "$dialog"
  wait_hidden "the terminal window after the lesson" "$term"
}

scenario_history_window() {
  launch "$FRENCH"
  wait_window "the start dialog" "フランス語"
  local dialog=$WIN
  SCORE=95 lesson "$dialog" 0 1 1 1 1 1   # 19 x 5: the start number moves on to 6
  SCORE=80 lesson "$dialog" 5 4 4 4 4 4   # 16 x 5
  focus "$dialog"
  press alt+h
  wait_window "the history window" "学習の記録 - fkatuyou.txt" "$dialog"
  local history=$WIN
  screenshot "$history" history-window
  focus "$history"
  press Escape
  wait_hidden "the history window after Esc" "$history"
  focus "$dialog"
  press Escape
  wait_exit "Esc in the start dialog"
  expect_status 0
  if grep -q '^drilva: ' "$WORK/$SCENARIO.stderr"; then
    fail "unexpected message box: $(grep '^drilva: ' "$WORK/$SCENARIO.stderr" | head -3)"
  fi
  [ "$(stat -c %a "$XDG_DATA_HOME/drilva/history.sqlite3")" = 600 ] ||
    fail "the record is not private: $(stat -c %a "$XDG_DATA_HOME/drilva/history.sqlite3")"

  # The same record from the command line: the two lessons, oldest first.
  "$DRILVA" --history "$FRENCH" --csv >"$WORK/history.csv" 2>"$WORK/history.err" ||
    fail "--history --csv failed: $(cat "$WORK/history.err")"
  local percents
  percents=$(cut -d, -f7 "$WORK/history.csv" | tr '\n' ' ')
  [ "$percents" = "percent 95 80 " ] || fail "--history --csv percents: '$percents'"
  "$DRILVA" --history "$FRENCH" >"$WORK/history.txt" 2>"$WORK/history.err" ||
    fail "--history failed: $(cat "$WORK/history.err")"
  grep -q '^avoir  *je  *ai ' "$WORK/history.txt" ||
    fail "avoir's je is not among the forms missed: $(cat "$WORK/history.txt")"
}

FAILED=0
# shellcheck disable=SC2043  # one scenario so far; more join the list
for SCENARIO in history_window; do
  if ( "scenario_$SCENARIO" ); then
    echo "ok   $SCENARIO"
  else
    echo "FAIL $SCENARIO"
    FAILED=1
  fi
done
exit "$FAILED"
