#!/usr/bin/env bash
# End-to-end tests of the desktop program: it runs in a private X server and
# xdotool plays the learner. Usage: run_e2e.sh [DRILVA [SOURCE_DIR]]
# With DRILVA_E2E_SCREENSHOTS=dir the pictures taken on the way are copied there.
set -uo pipefail
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE=$(cd "${2:-$here/../..}" && pwd)
DRILVA=${1:-$SOURCE/build/drilva}
FRENCH=$SOURCE/samples/fkatuyou.txt
RUSSIAN=$SOURCE/samples/rkatuyou.txt
TRY_AGAIN="Try again = 'u' [q=quit]"

source "$here/lib.sh"
require_tools e2e Xvfb xauth mcookie xdotool xwininfo timeout od cmp diff
[ -x "$DRILVA" ] || { echo "e2e: no program at $DRILVA" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/drilva-e2e.XXXXXX")

cleanup() {
  stop_xserver
  remove_work_unless_failed e2e
}
trap cleanup EXIT

start_xserver || exit 1

as_fresh_user

# The progress file's name: the login name, at most 8 bytes, and ".qri".
login=$(id -un)
QRI_NAME="${login:0:8}.qri"

# Fails when a message box was shown (each one is also written to standard error).
expect_no_message_box() {
  if grep -q '^drilva: ' "$WORK/$SCENARIO.stderr"; then
    fail "unexpected message box: $(grep '^drilva: ' "$WORK/$SCENARIO.stderr" | head -3)"
  fi
}

# Expected output is written with heredocs into $WORK/<scenario>.expected.
expected() { cat >"$WORK/$SCENARIO.expected"; }

# The score screen's lines on standard output: the face (eyes "(0)" for a full
# score) and the score in a field of four.
score_lines() {
  echo "  (               )"
  if [ "$1" -eq 100 ]; then echo " (    (0)   (0)    )"; else echo " (     0     0     )"; fi
  echo "(                   )"
  echo " (                 )"
  echo "  (       0       )"
  printf 'Score:%4d\n' "$1"
}

# Runs the lesson from the dialog and leaves the terminal's id in TERM_WIN.
run_from_dialog() {
  local dialog=$1
  shift
  focus "$dialog"
  press Return  # Enter in the dialog is Run
  wait_hidden "the start dialog while the lesson runs" "$dialog"
  wait_window "the terminal window" "$DIALOG_TITLE" "$dialog" "$@"
  TERM_WIN=$WIN
  focus "$TERM_WIN"
}

# After the score screen's key: the dialog comes back and the terminal goes.
back_to_dialog() {
  local dialog=$1
  wait_shown "the start dialog after the lesson" "$dialog"
  wait_hidden "the terminal window after the lesson" "$TERM_WIN"
}

# ---------------------------------------------------------------------------
# A French lesson from start number 21, typed with one wrong attempt, dead
# keys, a postfix accent, "?", "*", wildcards and a capital.
scenario_french_lesson() {
  export XDG_DATA_HOME=$WORK/data-french
  DIALOG_TITLE="フランス語"
  launch "$FRENCH"
  wait_window "the start dialog" "$DIALOG_TITLE"
  local dialog=$WIN
  focus "$dialog"
  press alt+k   # the label's mnemonic takes the focus to the start number field
  press ctrl+a
  xdo type --delay "$TYPE_DELAY" 21
  run_from_dialog "$dialog"

  # manger: "tu" has one wrong attempt; the kept "m" is completed by "anges" (19)
  answer mange; answer mnges; answer anges
  answer mange; answer mangeons; answer mangez; answer mangent
  press Return
  # boire: "?" alone reveals the b (one error), "*" gives up (no error),
  # "?" wildcards for the rest of a form are no error (19)
  answer '?'; answer ois
  answer '*'
  answer boit; answer 'bu????'; answer buvez; answer boivent
  press Return
  # préférer: accents typed before the letter ('e, `e), and once after it (20)
  answer $'pr\'ef`ere'; answer $'pre\'fe`res'; answer $'pr\'ef`ere'
  answer $'pr\'ef\'erons'; answer $'pr\'ef\'erez'; answer $'pr\'ef`erent'
  wait_stdout_lines "$TRY_AGAIN" 3
  screenshot "$TERM_WIN" french-lesson
  press Return
  # appeler: a capital typed for the small letter is no error (20)
  answer Appelle; answer appelles; answer appelle; answer appelons; answer appelez
  answer appellent
  press Return
  # recevoir: an apostrophe before c gives ç (20)
  answer $'re\'cois'; answer $'re\'cois'; answer $'re\'coit'; answer recevons; answer recevez
  answer $'re\'coivent'
  press Return
  wait_stdout_lines "Score:  98" 1
  press Return  # the score screen waits for Enter (or u, q, the Up arrow key)
  back_to_dialog "$dialog"
  focus "$dialog"
  press Escape
  wait_exit "Esc in the start dialog"
  expect_status 0
  expect_no_message_box

  {
    for verb in manger boire préférer appeler recevoir; do
      echo "présent     $verb"
      echo "$TRY_AGAIN"
    done
    score_lines 98
  } | expected
  expect_stdout "$WORK/$SCENARIO.expected"
  # 98 moves the start number on by five: 21 -> 26
  local file=$XDG_DATA_HOME/drilva/$QRI_NAME
  expect_entry_count "$file" 1
  expect_progress_entry "$file" 0 fkatuyou.txt 26
}

# ---------------------------------------------------------------------------
# A full score from start number 1, the About box on the way, then Exit:
# the progress file holds start number 6.
# From the start dialog: the French table's first lesson (avoir to dire) typed
# without a mistake, back to the dialog.
pass_first_french_lesson() {
  local dialog=$1
  run_from_dialog "$dialog"
  answer ai; answer as; answer a; answer avons; answer avez; answer ont
  press Return
  answer suis; answer es; answer est; answer sommes; answer '^etes'; answer sont
  press Return
  answer vais; answer vas; answer va; answer allons; answer allez; answer vont
  press Return
  answer fais; answer fais; answer fait; answer faisons; answer faites; answer font
  press Return
  answer dis; answer dis; answer dit; answer disons; answer dites; answer disent
  press Return
  wait_stdout_lines "Score: 100" 1
  press Return
  back_to_dialog "$dialog"
}

# A scenario's own starting point in its empty XDG_DATA_HOME: a first run passes
# the French table's first lesson and ends, leaving a progress file whose one
# entry, fkatuyou.txt, keeps start number 6. DIALOG_TITLE is left the French one.
progress_after_first_french_lesson() {
  local file=$1 dialog
  DIALOG_TITLE="フランス語"
  launch "$FRENCH"
  wait_window "the start dialog" "$DIALOG_TITLE"
  dialog=$WIN
  pass_first_french_lesson "$dialog"
  focus "$dialog"
  press Escape
  wait_exit "Esc in the start dialog"
  expect_status 0
  expect_entry_count "$file" 1
  expect_progress_entry "$file" 0 fkatuyou.txt 6
}

scenario_start_advances() {
  export XDG_DATA_HOME=$WORK/data-learner
  DIALOG_TITLE="フランス語"
  launch "$FRENCH"
  wait_window "the start dialog" "$DIALOG_TITLE"
  local dialog=$WIN
  screenshot "$dialog" start-dialog
  # The About item of the dialog's context menu (Shift+F10)
  focus "$dialog"
  press shift+F10
  wait_window "the start dialog's context menu" drilva "$dialog"
  press Down Return
  wait_window "the About box" "ﾊﾞｰｼﾞｮﾝ情報 Drilva" "$dialog"
  local about=$WIN
  focus "$about"
  press Return
  wait_hidden "the About box after OK" "$about"
  visible "$dialog" || fail "the start dialog is gone after the About box"

  pass_first_french_lesson "$dialog"
  focus "$dialog"
  press Escape
  wait_exit "Esc in the start dialog"
  expect_status 0
  expect_no_message_box

  # aller's verb cell carries a Japanese note: only the note reaches standard output
  {
    echo "présent     avoir"; echo "$TRY_AGAIN"
    echo "présent     être"; echo "$TRY_AGAIN"
    echo "（不規則動詞）"; echo "$TRY_AGAIN"
    echo "présent     faire"; echo "$TRY_AGAIN"
    echo "présent     dire"; echo "$TRY_AGAIN"
    score_lines 100
  } | expected
  expect_stdout "$WORK/$SCENARIO.expected"

  local file=$XDG_DATA_HOME/drilva/$QRI_NAME
  expect_entry_count "$file" 1
  expect_progress_entry "$file" 0 fkatuyou.txt 6
  [ "$(stat -c %a "$XDG_DATA_HOME/drilva")" = 700 ] ||
    fail "progress directory mode $(stat -c %a "$XDG_DATA_HOME/drilva"), expected 700"
  [ "$(stat -c %a "$file")" = 600 ] || fail "progress file mode $(stat -c %a "$file"), expected 600"
}

# ---------------------------------------------------------------------------
# Quitting with q: after a lesson that advanced the start number and the
# hint box in the next one, q ends the program and the file keeps 6.
scenario_quit_keeps_file() {
  export XDG_DATA_HOME=$WORK/data-quit
  DIALOG_TITLE="フランス語"
  local file=$XDG_DATA_HOME/drilva/$QRI_NAME
  progress_after_first_french_lesson "$file"
  cp "$file" "$WORK/$SCENARIO.before.qri"
  launch "$FRENCH"
  wait_window "the start dialog" "$DIALOG_TITLE"
  local dialog=$WIN

  run_from_dialog "$dialog"
  local first_term=$TERM_WIN
  answer peux; answer peux; answer peut; answer pouvons; answer pouvez; answer peuvent
  press Return
  answer veux; answer veux; answer veut; answer voulons; answer voulez; answer veulent
  press Return
  answer sais; answer sais; answer sait; answer savons; answer savez; answer savent
  press Return
  answer viens; answer viens; answer vient; answer venons; answer venez; answer viennent
  press Return
  answer vois; answer vois; answer voit; answer voyons; answer voyez; answer voient
  press Return
  wait_stdout_lines "Score: 100" 1
  press Return
  back_to_dialog "$dialog"

  # The next lesson starts at 11; seven empty attempts bring the hint box.
  run_from_dialog "$dialog" "$first_term"
  local i
  for i in 1 2 3 4 5 6 7; do press Return; done
  wait_window "the hint box" "$DIALOG_TITLE" "$dialog" "$TERM_WIN"
  local hint=$WIN
  focus "$hint"
  press Return
  wait_hidden "the hint box after OK" "$hint"
  focus "$TERM_WIN"
  answer prends; answer prends; answer prend; answer prenons; answer prenez; answer prennent
  wait_stdout_lines "$TRY_AGAIN" 6
  press q
  wait_exit "q at the try-again prompt"
  expect_status 0

  {
    for verb in pouvoir vouloir savoir venir voir; do
      echo "présent     $verb"
      echo "$TRY_AGAIN"
    done
    score_lines 100
    echo "présent     prendre"
    echo "$TRY_AGAIN"
  } | expected
  expect_stdout "$WORK/$SCENARIO.expected"
  local hint_line="フランス語: どうしてもわからなければ、? を文字数分タイプしてください。"
  if ! [ "$(grep -c '^drilva: \|^フランス語: ' "$WORK/$SCENARIO.stderr")" -eq 1 ] ||
    ! grep -qxF "$hint_line" "$WORK/$SCENARIO.stderr"; then
    fail "standard error should hold the hint box's line alone: '$hint_line'"
  fi

  # Only the start record (14-19) and the entry's time stamp may have changed.
  expect_same_except "$WORK/$SCENARIO.before.qri" "$file" 14-19 $((256 + 34))-$((256 + 37))
  expect_progress_entry "$file" 0 fkatuyou.txt 6
}

# ---------------------------------------------------------------------------
# A Russian lesson typed on the JIS Russian layout keys, one verb tried
# again with real Cyrillic letters, "?", a wrong letter, backspace, wildcards.
scenario_russian_lesson() {
  export XDG_DATA_HOME=$WORK/data-russian
  local file=$XDG_DATA_HOME/drilva/$QRI_NAME
  # Its own starting point: a file whose one entry is the French table's.
  progress_after_first_french_lesson "$file"
  cp "$file" "$WORK/$SCENARIO.before.qri"
  DIALOG_TITLE="ロシア語"
  launch "$RUSSIAN"
  wait_window "the start dialog" "$DIALOG_TITLE"
  local dialog=$WIN
  run_from_dialog "$dialog"

  # делать: typed right, then tried again ('u'), which makes it score 0
  local form
  for form in делаю делаешь делает делаем делаете делают; do answer_jis "$form"; done
  wait_stdout_lines "$TRY_AGAIN" 1
  press u
  # the second pass as real Cyrillic letters, as from a Russian keyboard layout
  use_layout ru
  for form in делаю делаешь делает делаем делаете делают; do answer_cyrillic "$form"; done
  wait_stdout_lines "$TRY_AGAIN" 2
  use_layout us
  press Return
  # читать: "?" alone reveals ч (one error) (19)
  answer '?'; answer_jis итаю
  for form in читаешь читает читаем читаете читают; do answer_jis "$form"; done
  press Return
  # знать: a wrong last letter keeps "зна" (one error) (19)
  answer_jis знаа; answer_jis ю
  for form in знаешь знает знаем знаете знают; do answer_jis "$form"; done
  press Return
  # говорить: a wrong letter taken back with backspace is no error (20)
  xdo type --delay "$TYPE_DELAY" -- "$(jis_keys говори)"
  press BackSpace
  answer_jis ю
  for form in говоришь говорит говорим говорите говорят; do answer_jis "$form"; done
  press Return
  # понимать: two "?" per letter for the rest of a form are no error (20)
  for form in понимаю понимаешь понимает; do answer_jis "$form"; done
  answer "$(jis_keys понима)????"
  for form in понимаете понимают; do answer_jis "$form"; done
  wait_stdout_lines "$TRY_AGAIN" 6
  screenshot "$TERM_WIN" russian-lesson
  press Return
  wait_stdout_lines "Score:  78" 1
  press Return
  back_to_dialog "$dialog"
  focus "$dialog"
  press Escape
  wait_exit "Esc in the start dialog"
  expect_status 0
  expect_no_message_box

  {
    echo делать; echo "$TRY_AGAIN"
    echo делать; echo "$TRY_AGAIN"
    for verb in читать знать говорить понимать; do echo "$verb"; echo "$TRY_AGAIN"; done
    score_lines 78
  } | expected
  expect_stdout "$WORK/$SCENARIO.expected"

  # A new entry after the French one, which keeps its 6; 78 leaves the new
  # entry's start number at 1.
  local entry=$((256 + 64))
  expect_entry_count "$file" 2
  expect_progress_entry "$file" 0 fkatuyou.txt 6
  expect_progress_entry "$file" 1 rkatuyou.txt 1
  expect_same_except "$WORK/$SCENARIO.before.qri" "$file" 14-19 192-193 "$entry-$((entry + 63))"
}

# ---------------------------------------------------------------------------
# A table that does not exist: the message box, Enter, status 1.
scenario_missing_table() {
  export XDG_DATA_HOME=$WORK/data-missing
  local table=$WORK/no-such-table.txt
  local text="活用表 [ $table ] が見つかりません"
  launch "$table"
  wait_window "the refusal message box" drilva
  local box=$WIN
  focus "$box"
  press Return
  wait_exit "OK in the message box"
  expect_status 1
  grep -qxF "drilva: $text" "$WORK/$SCENARIO.stderr" ||
    fail "standard error lacks the line 'drilva: $text'"
  [ ! -s "$WORK/$SCENARIO.stdout" ] || fail "standard output should be empty"
  [ ! -e "$XDG_DATA_HOME/drilva/$QRI_NAME" ] || fail "a refused table created a progress file"
}

# ---------------------------------------------------------------------------
# Runs the program with the given environment changes and checks that it ends
# with status 1 and one line of its own on standard error, the last one,
# matching the pattern (Qt's own diagnostics may come before it), leaving the
# progress directory alone.
expect_display_refusal() {
  local pattern=$1
  shift
  export XDG_DATA_HOME=$WORK/data-$SCENARIO
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout -k 5 30 "$DRILVA" "$FRENCH" \
    >"$WORK/$SCENARIO.stdout" 2>"$WORK/$SCENARIO.stderr" </dev/null
  STATUS=$?
  expect_status 1
  local lines
  lines=$(grep -c '^drilva:' "$WORK/$SCENARIO.stderr")
  [ "$lines" -eq 1 ] || fail "standard error holds $lines lines of the program, expected one"
  tail -n 1 "$WORK/$SCENARIO.stderr" | grep -q "$pattern" ||
    fail "the last line does not say why: $(cat "$WORK/$SCENARIO.stderr")"
  [ ! -s "$WORK/$SCENARIO.stdout" ] || fail "standard output should be empty"
  [ ! -e "$XDG_DATA_HOME/drilva" ] || fail "a run without a display touched the progress directory"
}

# No display at all: one line on standard error, status 1.
scenario_no_display() {
  expect_display_refusal '^drilva: .*display' -u DISPLAY
}

# A display that is named but not there: the same, not a crash; Qt's own
# diagnostic of the failed connection is not hidden.
scenario_unreachable_display() {
  expect_display_refusal '^drilva: the display cannot be opened' DISPLAY=:1999
  grep -q 'could not connect to display' "$WORK/$SCENARIO.stderr" ||
    fail "Qt's own diagnostic is hidden: $(cat "$WORK/$SCENARIO.stderr")"
}

# ---------------------------------------------------------------------------

FAILED=0
for SCENARIO in french_lesson start_advances quit_keeps_file russian_lesson missing_table \
  no_display unreachable_display; do
  if ( "scenario_$SCENARIO" ); then
    echo "ok   $SCENARIO"
  else
    echo "FAIL $SCENARIO"
    FAILED=1
  fi
done
[ "$FAILED" -eq 0 ] && echo "e2e: all scenarios passed"
exit "$FAILED"
