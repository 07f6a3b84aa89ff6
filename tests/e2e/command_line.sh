#!/usr/bin/env bash
# The program's own options work without a display, and Qt's still reach Qt.
# Usage: command_line.sh DRILVA VERSION
set -uo pipefail
export LC_ALL=C.UTF-8
DRILVA=${1:?program} VERSION=${2:?version}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/drilva-cli.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "command_line: $*" >&2; failures=$((failures + 1)); }

# Runs the program with no display at all; sets status, out and err.
run_without_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$DRILVA" "$@" >"$WORK/out" 2>"$WORK/err"
  status=$?
  out=$(cat "$WORK/out") err=$(cat "$WORK/err")
}

run_without_display --version
[ "$status" -eq 0 ] || fail "--version: status $status"
[ "$out" = "drilva $VERSION" ] || fail "--version printed '$out'"
[ -z "$err" ] || fail "--version wrote to standard error: $err"

run_without_display --help
[ "$status" -eq 0 ] || fail "--help: status $status"
case "$out" in "usage: drilva "*"--help"*) ;; *) fail "--help printed '$out'" ;; esac
[ -z "$err" ] || fail "--help wrote to standard error: $err"

run_without_display --no-such-option table.txt
[ "$status" -eq 2 ] || fail "unknown option: status $status"
[ -z "$out" ] || fail "unknown option wrote to standard output: $out"
grep -q "^drilva: unknown option '--no-such-option'$" "$WORK/err" || fail "unknown option: $err"
grep -q '^usage: drilva ' "$WORK/err" || fail "unknown option gave no usage line: $err"

# A table made by the conjugator without a display, then checked; a build
# without the library says so in one line instead.
run_without_display --make-table fr présent -n 20 -o "$WORK/made.txt"
case "$err" in
  *"cannot make tables"*) [ "$status" -eq 1 ] || fail "--make-table without the library: status $status" ;;
  *)
    [ "$status" -eq 0 ] || fail "--make-table: status $status: $err"
    [ -z "$out" ] || fail "--make-table -o wrote to standard output: $out"
    run_without_display --check "$WORK/made.txt"
    [ "$status" -eq 0 ] || fail "--check of a made table: status $status: $out"
    ;;
esac

# The conjugator, the terminal backend and the learning record's store are
# modules that the program opens from beside its own file when they are used:
# their libraries are not linked, and a copy of the program without its
# modules says which file it misses.
if readelf -d "$DRILVA" | grep -E 'NEEDED.*(verbiste|xml2|ncurses|tinfo|sqlite|nettle)' >"$WORK/needed"; then
  fail "the program links a module's library: $(cat "$WORK/needed")"
fi
mkdir "$WORK/alone" && cp "$DRILVA" "$WORK/alone/drilva"
alone() { env -u DISPLAY -u WAYLAND_DISPLAY "$WORK/alone/drilva" "$@" </dev/null >"$WORK/out" 2>"$WORK/err"; status=$?; err=$(cat "$WORK/err"); }
alone --make-table fr présent -n 3
[ "$status" -eq 1 ] || fail "--make-table without its module: status $status"
case "$err" in
  *"cannot make tables"* | *"$WORK/alone/"*"/drilva/conjugator.so: cannot open"*) ;;
  *) fail "--make-table without its module: $err" ;;
esac
alone --history table.txt
[ "$status" -eq 1 ] || fail "--history without its module: status $status"
case "$err" in *"$WORK/alone/"*"/drilva/history.so: cannot open"*) ;; *) fail "--history without its module: $err" ;; esac
alone --tty table.txt
[ "$status" -eq 1 ] || fail "--tty without its module: status $status"
case "$err" in
  *"text-terminal backend cannot be loaded: $WORK/alone/"*"/drilva/tty.so: cannot open"*) ;;
  *) fail "--tty without its module: $err" ;;
esac

# Anything else still needs a display, and says so.
run_without_display -x table.txt
[ "$status" -eq 1 ] || fail "no display: status $status"
case "$err" in *"no display found"*) ;; *) fail "no display: $err" ;; esac

# Qt's own options, with one dash or two, still reach Qt: it tries the platform
# they name (and fails on this one) instead of the program finding no display.
for option in -platform --platform; do
  run_without_display "$option" no-such-platform table.txt
  [ "$status" -eq 1 ] || fail "$option: status $status"
  case "$err" in *"the display cannot be opened"*) ;; *) fail "$option did not reach Qt: $err" ;; esac
done

[ "$failures" -eq 0 ] && echo "command_line: all checks passed"
exit $((failures > 0))
