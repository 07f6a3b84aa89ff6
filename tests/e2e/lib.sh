# shellcheck shell=bash
# Helpers for the end-to-end tests: a private X server, the program under a
# time limit, windows found by title, typing, and the progress file's bytes.
# Sourced by the end-to-end scripts; its functions expect DRILVA and WORK to be set.

WAIT_SECONDS=${WAIT_SECONDS:-20}      # longest wait for a window or a state
PROGRAM_SECONDS=${PROGRAM_SECONDS:-240}  # longest run of one program instance
TYPE_DELAY=${TYPE_DELAY:-30}          # milliseconds between typed keys

# ---------------------------------------------------------------------------
# A script's set-up and end.

# Ends the script (status 1) when one of the tools is missing; NAME begins the message.
require_tools() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is not installed" >&2; exit 1; }
  done
}

# For a script's exit trap: removes $WORK when every scenario passed (FAILED=0),
# else keeps it and says where; NAME begins the message.
remove_work_unless_failed() {
  if [ "${FAILED:-1}" -eq 0 ]; then rm -rf "$WORK"; else echo "$1: files kept in $WORK" >&2; fi
}

# ---------------------------------------------------------------------------
# A fresh user.

# Points HOME and the XDG runtime, cache and config directories into $WORK, so
# that nothing of the real home is used, and forgets any display other than the
# X server of the test.
as_fresh_user() {
  export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/runtime XDG_CACHE_HOME=$WORK/cache
  export XDG_CONFIG_HOME=$WORK/config
  mkdir -p "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

# ---------------------------------------------------------------------------
# The X server.

# Starts Xvfb on a free display with a cookie of our own; sets DISPLAY and XAUTHORITY.
start_xserver() {
  export XAUTHORITY="$WORK/xauthority"
  # A wildcard entry (any address, any display number): the number is known
  # only once the server runs. Fields: family, address, number, name, cookie.
  local name
  : >"$XAUTHORITY"
  name=$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')
  printf 'ffff 0000  0000  0012 %s 0010 %s\n' "$name" "$(mcookie)" |
    xauth -q -f "$XAUTHORITY" nmerge - || return 1
  rm -f "$WORK/display-number"
  Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 1024x768x24 \
    3>"$WORK/display-number" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local deadline=$((SECONDS + WAIT_SECONDS))
  while [ ! -s "$WORK/display-number" ]; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || ((SECONDS >= deadline)); then
      echo "e2e: Xvfb did not start:" >&2
      cat "$WORK/xvfb.log" >&2
      return 1
    fi
    sleep 0.1
  done
  DISPLAY=":$(tr -d '[:space:]' <"$WORK/display-number")"
  export DISPLAY
}

stop_xserver() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
  fi
}

# xdotool with a time limit of its own, so that no call can hang the test.
xdo() { timeout 10 xdotool "$@"; }

# ---------------------------------------------------------------------------
# Failing with a clear message.

# Ends the current scenario (each runs in a subshell): the reason, then what
# the program printed and a picture of the screen.
fail() {
  echo "FAIL [$SCENARIO]: $*" >&2
  if [ -n "${PROGRAM_PID:-}" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
    import -window root "$WORK/$SCENARIO-failure.png" 2>/dev/null &&
      echo "  screen at the failure: $WORK/$SCENARIO-failure.png" >&2
    kill "$PROGRAM_PID" 2>/dev/null
    wait "$PROGRAM_PID" 2>/dev/null
  fi
  for f in stdout stderr; do
    if [ -s "$WORK/$SCENARIO.$f" ]; then
      echo "  --- $f of the program:" >&2
      sed 's/^/  | /' "$WORK/$SCENARIO.$f" >&2
    fi
  done
  exit 1
}

# ---------------------------------------------------------------------------
# The program.

# Starts the program with the arguments given, in the scenario's environment;
# its output goes to $WORK/<scenario>.stdout and .stderr.
launch() {
  : >"$WORK/$SCENARIO.stdout"
  : >"$WORK/$SCENARIO.stderr"
  # Under AddressSanitizer a leak's stack is unwound in full: Qt is built without
  # frame pointers, and only a whole stack names the Qt function that a line of
  # scripts/lsan-suppressions.txt names.
  if [ -n "${ASAN_OPTIONS:-}" ]; then
    local ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
    export ASAN_OPTIONS
  fi
  timeout -k 5 "$PROGRAM_SECONDS" "$DRILVA" "$@" \
    >"$WORK/$SCENARIO.stdout" 2>"$WORK/$SCENARIO.stderr" </dev/null &
  PROGRAM_PID=$!
}

alive() { kill -0 "$PROGRAM_PID" 2>/dev/null; }

# Waits for the program to end and sets STATUS; fails when it does not end.
wait_exit() {
  local deadline=$((SECONDS + WAIT_SECONDS))
  while alive; do
    ((SECONDS < deadline)) || fail "the program did not end within ${WAIT_SECONDS}s after $1"
    sleep 0.1
  done
  wait "$PROGRAM_PID"
  STATUS=$?
  PROGRAM_PID=
  [ "$STATUS" -ne 124 ] || fail "the program was stopped by its time limit (${PROGRAM_SECONDS}s)"
}

expect_status() {
  [ "$STATUS" -eq "$1" ] || fail "exit status $STATUS, expected $1"
}

# ---------------------------------------------------------------------------
# Windows. Titles are matched exactly through _NET_WM_NAME (xdotool's own
# --name search reads WM_NAME, which does not hold Japanese titles usably).

# Prints the id of a visible window of the program with this title, not among
# the ids that follow it.
find_window() {
  local title=$1 w
  shift
  for w in $(xdo search --onlyvisible --class '^drilva$' 2>/dev/null); do
    case " $* " in *" $w "*) continue ;; esac
    if [ "$(xdo getwindowname "$w" 2>/dev/null)" = "$title" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# Waits for such a window and sets WIN to its id; fails with the description given.
wait_window() {
  local what=$1 title=$2
  shift 2
  local deadline=$((SECONDS + WAIT_SECONDS))
  # shellcheck disable=SC2034  # WIN is read by the scenario that waited
  until WIN=$(find_window "$title" "$@"); do
    alive || fail "the program ended while waiting for $what"
    ((SECONDS < deadline)) || fail "no window '$title' ($what) within ${WAIT_SECONDS}s"
    sleep 0.1
  done
}

visible() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# Waits until the window is no longer shown (unmapped or destroyed).
wait_hidden() {
  local what=$1 id=$2
  local deadline=$((SECONDS + WAIT_SECONDS))
  while visible "$id"; do
    ((SECONDS < deadline)) || fail "$what still shown after ${WAIT_SECONDS}s"
    sleep 0.1
  done
}

# Waits until the window is shown again.
wait_shown() {
  local what=$1 id=$2
  local deadline=$((SECONDS + WAIT_SECONDS))
  until visible "$id"; do
    alive || fail "the program ended while waiting for $what"
    ((SECONDS < deadline)) || fail "$what not shown again within ${WAIT_SECONDS}s"
    sleep 0.1
  done
}

focus() { xdo windowfocus --sync "$1" || fail "cannot give window $1 the keyboard focus"; }

# Waits until standard output holds at least n lines equal to the text.
wait_stdout_lines() {
  local text=$1 n=$2
  local deadline=$((SECONDS + WAIT_SECONDS))
  while [ "$(grep -cxF -- "$text" "$WORK/$SCENARIO.stdout")" -lt "$n" ]; do
    alive || fail "the program ended before printing '$text' $n times"
    ((SECONDS < deadline)) || fail "'$text' not printed $n times within ${WAIT_SECONDS}s"
    sleep 0.1
  done
}

# Saves a picture of the window as $WORK/<name>.png (and into
# $DRILVA_E2E_SCREENSHOTS when that is set).
screenshot() {
  local id=$1 name=$2
  command -v import >/dev/null || return 0
  sleep 0.7  # the caret blinks and the last keys may still be drawn
  import -window "$id" "$WORK/$name.png" || fail "cannot take the screenshot $name"
  if [ -n "${DRILVA_E2E_SCREENSHOTS:-}" ]; then
    cp "$WORK/$name.png" "$DRILVA_E2E_SCREENSHOTS/$name.png"
  fi
}

# ---------------------------------------------------------------------------
# Typing, as a learner does it, into the focused window.

# Types the text, then presses Enter.
answer() {
  xdo type --delay "$TYPE_DELAY" -- "$1" || fail "xdotool could not type '$1'"
  xdo key Return
}

press() { xdo key "$@" || fail "xdotool could not press $*"; }

# The keys of the Russian layout of a Japanese keyboard for a word of small
# Cyrillic letters (а to я in code order, ё after е).
readonly CYRILLIC_SMALL="абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
readonly JIS_RUSSIAN_KEYS="f,dult];pbqrkvyjghcnea@wxio[sm:.z"
jis_keys() {
  local word=$1 out="" i c rest
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    rest=${CYRILLIC_SMALL%%"$c"*}
    [ "$rest" != "$CYRILLIC_SMALL" ] || fail "no key for '$c'"
    out+=${JIS_RUSSIAN_KEYS:${#rest}:1}
  done
  printf '%s' "$out"
}

# Types a Russian answer on the JIS Russian layout keys, then Enter.
answer_jis() {
  local keys
  keys=$(jis_keys "$1") || exit 1
  answer "$keys"
}

# Switches the X server's key map to a keyboard layout and gives the program a
# moment to take it before the next key comes.
use_layout() {
  sleep 0.3  # let the program take the keys queued so far under the old key map
  setxkbmap -layout "$1" || fail "cannot switch the key map to the layout '$1'"
  sleep 0.5
}

# Types an answer as real Cyrillic letters, then Enter. Under the Russian layout
# (use_layout ru) every letter is on a key of its own, so xdotool never has to
# remap a key while the program is still reading the one before.
answer_cyrillic() {
  xdo type --delay "$TYPE_DELAY" -- "$1" || fail "xdotool could not type '$1'"
  xdo key Return
}

# ---------------------------------------------------------------------------
# Standard output.

# Compares standard output with the expected text (a file) and fails with the difference.
expect_stdout() {
  if ! diff -u "$1" "$WORK/$SCENARIO.stdout" >"$WORK/$SCENARIO.stdout.diff"; then
    fail "standard output differs from the expected copy:
$(sed 's/^/    /' "$WORK/$SCENARIO.stdout.diff")"
  fi
}

# ---------------------------------------------------------------------------
# The progress file (big-endian numbers).

u16_at() { od -An -tu1 -j "$2" -N2 "$1" | awk '{ print $1 * 256 + $2 }'; }

# The 32 bytes of an entry's name field, as hexadecimal.
name_field_hex() { od -An -tx1 -v -j "$2" -N32 "$1" | tr -d ' \n'; }

# The expected name field: the name and zero bytes, 32 in all, as hexadecimal.
name_hex() {
  local hex
  hex=$(printf '%s' "$1" | od -An -tx1 -v | tr -d ' \n')
  while [ ${#hex} -lt 64 ]; do hex+=00; done
  printf '%s' "$hex"
}

# Checks the file's size, its header numbers and one entry: name, start number.
expect_progress_entry() {
  local file=$1 index=$2 name=$3 start=$4
  local entry=$((256 + 64 * index))
  [ -f "$file" ] || fail "no progress file $file"
  local size
  size=$(stat -c %s "$file")
  [ "$size" -eq 2304 ] || fail "progress file of $size bytes, expected 2304"
  [ "$(u16_at "$file" 0)" -eq 2304 ] || fail "size field $(u16_at "$file" 0), expected 2304"
  [ "$(u16_at "$file" 2)" -eq 384 ] || fail "format version $(u16_at "$file" 2), expected 384"
  [ "$(u16_at "$file" 14)" -eq 384 ] || fail "second format version $(u16_at "$file" 14), expected 384"
  [ "$(name_field_hex "$file" "$entry")" = "$(name_hex "$name")" ] ||
    fail "entry $index's name field is $(name_field_hex "$file" "$entry"), expected '$name' padded with zeros"
  local got
  got=$(u16_at "$file" $((entry + 32)))
  [ "$got" -eq "$start" ] || fail "entry $index ($name) holds start number $got, expected $start"
}

expect_entry_count() {
  local got
  got=$(u16_at "$1" 192)
  [ "$got" -eq "$2" ] || fail "entry count $got, expected $2"
}

# Fails when the two files differ anywhere outside the byte ranges given as
# "first-last" (offsets from 0).
expect_same_except() {
  local before=$1 after=$2 off a b range lo hi ok
  shift 2
  [ "$(stat -c %s "$before")" -eq "$(stat -c %s "$after")" ] ||
    fail "the progress file changed size: $(stat -c %s "$before") -> $(stat -c %s "$after")"
  while read -r off a b; do
    off=$((off - 1))
    ok=0
    for range in "$@"; do
      lo=${range%-*} hi=${range#*-}
      if ((off >= lo && off <= hi)); then ok=1; fi
    done
    ((ok)) || fail "the progress file changed at offset $off (octal $a -> $b)"
  done < <(cmp -l "$before" "$after")
}
