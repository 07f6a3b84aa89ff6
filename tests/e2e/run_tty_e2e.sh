#!/usr/bin/env bash
# End-to-end tests of the program in a text terminal: a tmux pane of 100 x 30
# runs it without a display, send-keys plays the learner and capture-pane reads
# the screen. Each run of the program records the terminal's settings (stty -g)
# before and after it, its exit status and its standard error.
# Usage: run_tty_e2e.sh [DRILVA [SOURCE_DIR]]; TTY_E2E_SCENARIOS="a b" runs only those.
# shellcheck source-path=SCRIPTDIR
set -uo pipefail
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE=$(cd "${2:-$here/../..}" && pwd)
DRILVA=${1:-$SOURCE/build/drilva}
FRENCH=$SOURCE/samples/fkatuyou.txt
RUSSIAN=$SOURCE/samples/rkatuyou.txt
TRY_AGAIN="Try again = 'u' [q=quit]"

# The progress file's bytes and the Russian layout's keys.
source "$here/lib.sh"
require_tools "tty e2e" tmux stty od cmp timeout
[ -x "$DRILVA" ] || { echo "tty e2e: no program at $DRILVA" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/drilva-tty-e2e.XXXXXX")
SOCKET=drilva-tty-$$  # a server of our own: parallel runs never meet
tm() { tmux -L "$SOCKET" -f /dev/null "$@"; }

cleanup() {
  tm kill-server 2>/dev/null
  remove_work_unless_failed "tty e2e"
}
trap cleanup EXIT

# One server for the whole run: a server that exits with its last session while
# the next one starts would hang up the new pane.
tm new-session -d -s keeper -x 100 -y 30 "sleep 3600" ||
  { echo "tty e2e: tmux cannot start its server" >&2; exit 1; }

export HOME=$WORK/home
mkdir -p "$HOME"
login=$(id -un)
QRI_NAME="${login:0:8}.qri"

# Fails the scenario, showing the pane and what the program wrote.
fail() {
  echo "FAIL [$SCENARIO]: $*" >&2
  echo "  --- the pane:" >&2
  tm capture-pane -p -t "$SCENARIO" 2>/dev/null | sed 's/^/  | /' >&2
  for f in stderr stdout; do
    if [ -s "$WORK/$SCENARIO.$f" ]; then
      echo "  --- $f of the program:" >&2
      sed 's/^/  | /' "$WORK/$SCENARIO.$f" >&2
    fi
  done
  exit 1
}

# launch [--stdout] [--stderr-on-pane] ENV... -- ARGS...: runs the program in a new
# session. Standard output stays on the pane unless --stdout sends it to a file;
# standard error goes to a file unless --stderr-on-pane.
launch() {
  local out="" err="2>\"\$w.stderr\"" envs=()
  while [ "$1" != -- ]; do
    case $1 in
      --stdout) out=">\"\$w.stdout\"" ;;
      --stderr-on-pane) err="" ;;
      *) envs+=("$1") ;;
    esac
    shift
  done
  shift
  local runner=$WORK/$SCENARIO.run
  {
    echo "w=$(printf %q "$WORK/$SCENARIO")"
    # The runner's own lines: expanded when the pane runs them, not here.
    # shellcheck disable=SC2016
    echo 'stty -g >"$w.stty-before"'
    # Ctrl+C in the pane reaches the shell too: it lives on to record the result.
    echo "trap 'true' INT"
    # The program's pid, then the program itself in the pane's foreground.
    # shellcheck disable=SC2016
    printf 'sh -c '\''echo $$ >"$0.pid"; exec "$@"'\'' "$w" %q' "$DRILVA"
    printf ' %q' "$@"
    echo " $out $err"
    # shellcheck disable=SC2016
    echo 'echo $? >"$w.status"'
    # shellcheck disable=SC2016
    echo 'stty -g >"$w.stty-after"'
    echo 'exec sleep 600'
  } >"$runner"
  rm -f "$WORK/$SCENARIO".{status,pid,stdout,stderr,stty-before,stty-after}
  tm new-session -d -s "$SCENARIO" -x 100 -y 30 \
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${envs[@]}" sh "$runner" ||
    fail "tmux cannot start a session"
}

screen() { tm capture-pane -p -t "$SCENARIO"; }
keys() { tm send-keys -t "$SCENARIO" "$@" || fail "tmux cannot send $*"; }
# Types a text as it stands, then Enter.
answer() {
  keys -l -- "$1"
  keys Enter
}

# wait_screen TEXT [WHAT]: until the pane shows TEXT.
wait_screen() {
  local i
  for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the pane never showed '$1'${2:+ ($2)}"
}

# wait_gone TEXT: until the pane no longer shows TEXT.
wait_gone() {
  local i
  for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "the pane still shows '$1'"
}

wait_exit() {
  local i
  for ((i = 0; i < WAIT_SECONDS * 10; i++)); do
    [ -s "$WORK/$SCENARIO.status" ] && return 0
    sleep 0.1
  done
  fail "the program did not end after $1"
}

expect_status() {
  local got
  got=$(cat "$WORK/$SCENARIO.status")
  [ "$got" = "$1" ] || fail "exit status $got, expected $1"
}

# The terminal's settings after the program are those it found.
expect_terminal_restored() {
  cmp -s "$WORK/$SCENARIO.stty-before" "$WORK/$SCENARIO.stty-after" ||
    fail "terminal settings changed: $(cat "$WORK/$SCENARIO.stty-before") -> $(cat "$WORK/$SCENARIO.stty-after")"
  # The normal screen is back: no frame of ours is left on it.
  if screen | grep -q '[┌└│]'; then fail "the program's screen is still shown after it ended"; fi
}

# The start dialog, with the start number field showing NUMBER.
wait_dialog() {
  wait_screen "$1" "the start dialog's title"
  wait_screen "[ 実行 ]" "the Run button"
  wait_screen "開始番号(K)  [$2 " "the start number $2"
}

# ---------------------------------------------------------------------------
# A French lesson from start number 21: mistakes, "?", "*", accents typed
# before the letter (dead keys) and once after it, to the score screen; the
# dialog shows the next start number, Esc ends the program, the progress file
# holds it, and the lines for standard output appear once the screen is gone.
scenario_french_lesson() {
  launch XDG_DATA_HOME="$WORK/data-french" -- "$FRENCH"
  wait_dialog フランス語 1
  keys M-k  # Alt+K: the start number field, its text selected
  keys -l 21
  wait_screen "[21 "
  keys Enter
  wait_screen "présent     manger" "the first verb"
  # manger: one wrong attempt at "tu", its kept "m" completed by "anges" (19)
  answer mange; answer mnges
  wait_screen "tu          m" "the kept beginning after a mistake"
  answer anges; answer mange; answer mangeons; answer mangez; answer mangent
  wait_screen "$TRY_AGAIN"
  keys Enter
  # boire: "?" alone reveals the b (one error), "*" gives up, "?" wildcards (19)
  wait_screen "présent     boire"
  answer '?'; answer ois
  answer '*'
  answer boit; answer 'bu????'; answer buvez; answer boivent
  wait_screen "$TRY_AGAIN"
  keys Enter
  # préférer: accents typed before the letter, and once after it (20)
  wait_screen "présent     préférer"
  answer "pr'ef\`ere"
  wait_screen "je          préfère" "dead keys composed on the screen"
  answer "pre'fe\`res"; answer "pr'ef\`ere"
  answer "pr'ef'erons"; answer "pr'ef'erez"; answer "pr'ef\`erent"
  wait_screen "$TRY_AGAIN"
  keys Enter
  # appeler: a capital typed for the small letter is no error (20)
  wait_screen "présent     appeler"
  answer Appelle; answer appelles; answer appelle; answer appelons; answer appelez
  answer appellent
  wait_screen "$TRY_AGAIN"
  keys Enter
  # recevoir: an apostrophe before c gives ç (20)
  wait_screen "présent     recevoir"
  answer "re'cois"; answer "re'cois"; answer "re'coit"; answer recevons; answer recevez
  answer "re'coivent"
  wait_screen "$TRY_AGAIN"
  keys Enter
  wait_screen "Score:  98" "the score screen"
  keys Enter
  # 98 moves the start number on by five: 21 -> 26
  wait_dialog フランス語 26
  keys Escape
  wait_exit "Esc in the start dialog"
  expect_status 0
  expect_terminal_restored
  [ ! -s "$WORK/$SCENARIO.stderr" ] || fail "unexpected standard error: $(cat "$WORK/$SCENARIO.stderr")"
  # The standard-output copy, written on the terminal after the screen was given back.
  local line
  for line in "présent     manger" "présent     recevoir" "Score:  98"; do
    screen | grep -qxF -- "$line" || fail "standard output's line '$line' is not on the terminal"
  done
  local file=$WORK/data-french/drilva/$QRI_NAME
  expect_entry_count "$file" 1
  expect_progress_entry "$file" 0 fkatuyou.txt 26
}

# ---------------------------------------------------------------------------
# A Russian lesson with --tty although a display is named, standard output in a
# file: answers typed on the JIS Russian layout and as real Cyrillic letters,
# then q at the try-again prompt.
scenario_russian_lesson() {
  launch --stdout DISPLAY=:1999 XDG_DATA_HOME="$WORK/data-russian" -- --tty "$RUSSIAN"
  wait_dialog ロシア語 1
  keys Enter
  # Each letter takes two cells of the grid: the letter and a blank.
  wait_screen "д е л а т ь" "the first verb"
  answer "$(jis_keys делаю)"
  wait_screen "я           д е л а ю " "a Cyrillic answer on the screen"
  answer "$(jis_keys делаешь)"; answer "$(jis_keys делает)"
  answer делаем; answer делаете; answer делают
  wait_screen "$TRY_AGAIN"
  keys q
  wait_exit "q at the try-again prompt"
  expect_status 0
  expect_terminal_restored
  printf '%s\n' делать "$TRY_AGAIN" >"$WORK/$SCENARIO.expected"
  cmp -s "$WORK/$SCENARIO.expected" "$WORK/$SCENARIO.stdout" ||
    fail "standard output differs: $(diff "$WORK/$SCENARIO.expected" "$WORK/$SCENARIO.stdout")"
  # The entry made at start-up keeps start number 1: q saves nothing.
  expect_progress_entry "$WORK/data-russian/drilva/$QRI_NAME" 0 rkatuyou.txt 1
}

# ---------------------------------------------------------------------------
# The refusals: a missing table and a Macintosh table, their boxes on the
# screen, Enter, status 1, and the text on standard error (after the screen,
# when standard error is the terminal).
scenario_missing_table() {
  local table=$WORK/no-such-table.txt
  launch XDG_DATA_HOME="$WORK/data-refusal" -- "$table"
  wait_screen "活用表 [ $table ] が見つかりません" "the refusal's box"
  wait_screen "[ OK ]"
  keys Enter
  wait_exit "OK in the refusal's box"
  expect_status 1
  expect_terminal_restored
  grep -qxF "drilva: 活用表 [ $table ] が見つかりません" "$WORK/$SCENARIO.stderr" ||
    fail "the refusal is not on standard error"
  [ ! -e "$WORK/data-refusal" ] || fail "a refused table touched the progress directory"
}

scenario_macintosh_table() {
  local table=$WORK/mac.txt
  printf 'pr\x8Esent,s,je,tu,il,nous,vous,ils,\r\navoir,a,ai,as,a,avons,avez,ont,\r\n\x90tre,b,suis,es,est,sommes,\x90tes,sont,\r\n' >"$table"
  launch --stderr-on-pane XDG_DATA_HOME="$WORK/data-refusal" -- "$table"
  wait_screen "[ mac.txt ] は文字コードが、Macintoshのコード" "the refusal's box"
  keys Escape
  wait_exit "Esc in the refusal's box"
  expect_status 1
  expect_terminal_restored
  tm capture-pane -pJ -t "$SCENARIO" | grep -qxF "drilva: [ mac.txt ] は文字コードが、Macintoshのコードで不適切です。WindowsのANSIコードを変換してからお使いください。 " ||
    fail "the refusal's line is not on the terminal after the screen"
}

# ---------------------------------------------------------------------------
# Resizing during a lesson: a smaller pane that still holds the frame, then
# one too small (the request for a larger one; keys typed meanwhile wait),
# then the full size again with the lesson as it was. Esc abandons the lesson.
scenario_resize() {
  launch XDG_DATA_HOME="$WORK/data-resize" -- "$FRENCH"
  wait_dialog フランス語 1
  keys Enter
  wait_screen "présent     avoir"
  answer ai
  tm resize-window -t "$SCENARIO" -x 50 -y 18
  wait_screen "je          ai" "the lesson after a resize that fits"
  [ "$(screen | wc -L)" -le 50 ] || fail "the screen is wider than the pane"
  tm resize-window -t "$SCENARIO" -x 30 -y 10
  wait_screen "端末が小さすぎ" "the request for a larger terminal"
  answer as  # typed while too small: waits
  sleep 0.3
  tm resize-window -t "$SCENARIO" -x 100 -y 30
  wait_screen "tu          as" "the key typed while too small"
  screen | grep -qF "je          ai" || fail "the grid was lost in the resizes"
  sleep 0.2
  keys Escape  # abandons the lesson: the dialog comes back
  wait_dialog フランス語 1
  keys Escape
  wait_exit "Esc in the start dialog"
  expect_status 0
  expect_terminal_restored
}

# ---------------------------------------------------------------------------
# The terminal is given back after SIGTERM, SIGHUP and Ctrl+C, in a lesson, and
# after the signals of a crash. The first two end the session as leaving the start
# dialog does (status 0); Ctrl+C interrupts the program (status 130); a crash
# ends it with the signal's own status (or a sanitizer's, when one reports it).
scenario_signals() {
  local how status
  for how in TERM HUP Ctrl+C SEGV ABRT; do
    launch XDG_DATA_HOME="$WORK/data-signals" -- "$FRENCH"
    wait_dialog フランス語 1
    keys Enter
    wait_screen "présent     avoir"
    if [ "$how" = Ctrl+C ]; then
      keys C-c
      status=130
    else
      kill -"$how" "$(cat "$WORK/$SCENARIO.pid")"
      status=0
    fi
    wait_exit "$how"
    case $how in
      SEGV | ABRT) [ "$(cat "$WORK/$SCENARIO.status")" -ne 0 ] || fail "status 0 after SIG$how" ;;
      *) expect_status "$status" ;;
    esac
    expect_terminal_restored
    tm kill-session -t "$SCENARIO"
  done
}

# ---------------------------------------------------------------------------
# Standard output in a file: the program draws on the terminal it opens itself,
# follows that terminal's resizes, and gives it back after a crash.
scenario_redirected() {
  launch --stdout XDG_DATA_HOME="$WORK/data-redirected" -- --tty "$FRENCH"
  wait_dialog フランス語 1
  keys Enter
  wait_screen "présent     avoir"
  tm resize-window -t "$SCENARIO" -x 50 -y 18
  sleep 0.3
  keys -l -- "a"  # the lesson redraws at the new size
  wait_screen "je          a" "the lesson after a resize"
  [ "$(screen | wc -L)" -le 50 ] || fail "the screen is wider than the pane"
  kill -SEGV "$(cat "$WORK/$SCENARIO.pid")"
  wait_exit "SIGSEGV"
  expect_terminal_restored
}

FAILED=0
for SCENARIO in ${TTY_E2E_SCENARIOS:-french_lesson russian_lesson missing_table macintosh_table resize signals redirected}; do
  if ( "scenario_$SCENARIO" ); then
    echo "ok   $SCENARIO"
  else
    echo "FAIL $SCENARIO"
    FAILED=1
  fi
  tm kill-session -t "$SCENARIO" 2>/dev/null
done
exit "$FAILED"
