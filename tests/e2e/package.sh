#!/usr/bin/env bash
# The Debian package: cpack builds it from the build tree; its name, control
# fields and file list are checked, lintian reports no error, and the program
# unpacked with dpkg -x into a scratch root runs from there: its options, its
# manual page, and in a private X server the file chooser of a start without a
# table, from which the installed French sample opens the start dialog.
# Usage: package.sh BUILD_DIR VERSION SOURCE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
BUILD=$(cd "${1:?build directory}" && pwd) VERSION=${2:?version}
SOURCE=$(cd "${3:?source directory}" && pwd)
SCENARIO=package  # the name lib.sh gives in its messages and files
export SCENARIO
WORK=$(mktemp -d "${TMPDIR:-/tmp}/drilva-package.XXXXXX")
DRILVA=$WORK/root/usr/bin/drilva
# shellcheck source=tests/e2e/lib.sh
source "$SOURCE/tests/e2e/lib.sh"
require_tools package cpack dpkg dpkg-deb lintian man Xvfb xauth mcookie xdotool xwininfo
cleanup() {
  stop_xserver
  remove_work_unless_failed package
}
trap cleanup EXIT

# --- The package itself.
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -5 "$WORK/cpack.log")"
DEB=$WORK/pkg/drilva_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$DEB" ] || fail "no $DEB; cpack made: $(ls "$WORK/pkg")"

dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|' >"$WORK/files"
for path in /usr/bin/drilva /usr/share/man/man1/drilva.1.gz \
  /usr/share/applications/drilva.desktop /usr/share/icons/hicolor/scalable/apps/drilva.svg \
  /usr/share/drilva/samples/fkatuyou.txt /usr/share/drilva/samples/rkatuyou.txt \
  /usr/share/doc/drilva/USING.md /usr/share/doc/drilva/copyright /usr/share/doc/drilva/changelog.gz; do
  grep -qxF "$path" "$WORK/files" || fail "the package lacks $path"
done
for size in 16 22 24 32 48 64 128 256; do
  grep -qxF "/usr/share/icons/hicolor/${size}x${size}/apps/drilva.png" "$WORK/files" ||
    fail "the package lacks the ${size}x${size} icon"
done
# The program's modules, in its folder under the library folder (the
# conjugator's only in a build with the conjugator library).
for module in "$BUILD"/lib*/drilva/*.so "$BUILD"/lib/*/drilva/*.so; do
  [ -f "$module" ] || continue
  grep -qE "^/usr/lib/([^/]+/)?drilva/${module##*/}\$" "$WORK/files" ||
    fail "the package lacks the module ${module##*/}"
done
grep -qE '^/usr/lib/([^/]+/)?drilva/tty\.so$' "$WORK/files" || fail "the package lacks the terminal module"
# Nothing outside /usr, nothing of the build tree.
if grep -v -e '^/usr/' -e '^/$' "$WORK/files" | grep -q .; then
  fail "files outside /usr: $(grep -v -e '^/usr/' -e '^/$' "$WORK/files" | head -3)"
fi

depends=$(dpkg-deb -f "$DEB" Depends)
for package in fonts-ipafont-gothic libqt6widgets6 libc6 libncursesw6; do
  case ", $depends," in *", $package"[\ ,]*) ;; *) fail "Depends lacks $package: $depends" ;; esac
done

lintian --tag-display-limit 0 "$DEB" >"$WORK/lintian.log" 2>&1
if grep -q '^E:' "$WORK/lintian.log"; then fail "lintian errors: $(grep '^E:' "$WORK/lintian.log")"; fi

# --- Unpacked into a scratch root.
dpkg -x "$DEB" "$WORK/root" || fail "dpkg -x failed"
file "$WORK/root/usr/share/icons/hicolor/48x48/apps/drilva.png" | grep -q 'PNG image data, 48 x 48' ||
  fail "the 48x48 icon is not a 48 x 48 PNG"
[ "$(env -u DISPLAY "$DRILVA" --version)" = "drilva $VERSION" ] || fail "the unpacked program's --version"
env -u DISPLAY "$DRILVA" --check "$WORK/root/usr/share/drilva/samples/fkatuyou.txt" >"$WORK/check.txt" ||
  fail "--check refuses the installed French sample: $(cat "$WORK/check.txt")"
# The unpacked program finds its modules under its own prefix.
env -u DISPLAY "$DRILVA" --make-table fr présent -n 3 -o "$WORK/made.txt" 2>"$WORK/made.err" ||
  grep -q "this build cannot make tables" "$WORK/made.err" ||
  fail "the unpacked program's --make-table: $(cat "$WORK/made.err")"
MANWIDTH=80 man -l "$WORK/root/usr/share/man/man1/drilva.1.gz" >"$WORK/man.txt" 2>/dev/null
grep -q -- '--check TABLE' "$WORK/man.txt" || fail "the manual page does not describe --check"

# --- Started with no table, in a folder without one: the chooser opens in the samples.
start_xserver || fail "no X server"
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/runtime XDG_CONFIG_HOME=$WORK/config
export XDG_DATA_HOME=$WORK/data XDG_DATA_DIRS=$WORK/root/usr/share DRILVA_BELL=none
mkdir -p "$HOME" "$WORK/empty" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
cd "$WORK/empty" || fail "no scratch folder"
# shellcheck disable=SC2119  # started with no table on purpose
launch
wait_window "the file chooser" "活用表を開く"
focus "$WIN"
sleep 0.5  # the dialog lists the folder before it takes the name
xdo type --delay "$TYPE_DELAY" fkatuyou.txt || fail "xdotool could not type the file name"
press Return
wait_window "the start dialog of the chosen sample" "フランス語"
dialog=$WIN
# Without a window manager the dialog takes the keyboard back when the About box closes.
focus "$dialog"
press shift+F10
wait_window "the start dialog's context menu" drilva "$dialog"
press Down Return
wait_window "the About box" "ﾊﾞｰｼﾞｮﾝ情報 Drilva" "$dialog"
about=$WIN
focus "$about"
press Return
wait_hidden "the About box after OK" "$about"
sleep 0.5
[ "$(xdo getwindowfocus)" = "$dialog" ] || fail "the start dialog did not take the focus back from the About box"

# The hint box after seven wrong answers stands over the lesson's window, and the
# lesson's window has the keyboard again once it is closed.
press Return  # Run
wait_hidden "the start dialog while the lesson runs" "$dialog"
wait_window "the terminal window" "フランス語" "$dialog"
term=$WIN
focus "$term"
for _ in 1 2 3 4 5 6 7; do press Return; sleep 0.2; done
wait_window "the hint box" "フランス語" "$dialog" "$term"
hint=$WIN
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
  /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'; }
read -r tx ty tw th <<<"$(geometry "$term")"
read -r hx hy hw hh <<<"$(geometry "$hint")"
cx=$((hx + hw / 2)) cy=$((hy + hh / 2))
((cx > tx && cx < tx + tw && cy > ty && cy < ty + th)) ||
  fail "the hint box ($hx,$hy ${hw}x$hh) is not over the lesson's window ($tx,$ty ${tw}x$th)"
focus "$hint"
press Return
wait_hidden "the hint box after OK" "$hint"
sleep 0.5
[ "$(xdo getwindowfocus)" = "$term" ] || fail "the lesson's window did not take the focus back from the hint box"
press Escape  # abandons the lesson: the dialog comes back
wait_shown "the start dialog after the lesson" "$dialog"
sleep 0.5
press Escape
wait_exit "Esc in the start dialog"
expect_status 0
grep -q "samples" "$XDG_CONFIG_HOME/drilva/drilva.conf" 2>/dev/null ||
  fail "the chooser did not remember the samples folder"

FAILED=0
echo "package: $(basename "$DEB") ($(stat -c %s "$DEB") bytes) checked; lintian: $(grep -c '^W:' "$WORK/lintian.log") warnings"
