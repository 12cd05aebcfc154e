#!/usr/bin/env bash
# The Windows program under wine, as a user runs it: saves by Windows' rules, what this build
# leaves out, the window on a private X server with typed keys, and Ctrl+C in a console. One
# line a check, and "N passed, 0 failed" at the end; it stops at the first check that fails.
#
#   tests/windows/wine_test.sh PROGRAM.exe NATIVE_PROGRAM [PACKAGE.zip INSTALLER.exe]
# with WINEPREFIX set and a wineserver running.
set -euo pipefail
# Whole paths: the window's runs start in a folder of their own.
exe=$(realpath "$1") native=$(realpath "$2")
zip=${3:+$(realpath "$3")} installer=${4:+$(realpath "$4")}
wine=/usr/lib/wine/wine64
# Pictures are the same when their pixels are: the Windows build's zlib may write other bytes.
same_picture() { "$(dirname "$native")/tests/same_picture" "$@"; }
scratch=$(mktemp -d)
server="" socket="fractal-tree-wine-$$"
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
passed=0
pass() {
  echo "ok: $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAILED: $1"
  exit 1
}
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_until() {
  local tenths=$1
  shift
  for ((n = 0; n < tenths; n++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
attributes() { "$wine" cmd /c attrib "$("$wine" winepath -w "$1" 2>/dev/null)" 2>/dev/null | cut -c1-10; }

# The private X server first: wine's own desktop process, which the first program under wine
# starts, takes its display from that program's, and windows need it.
Xvfb -displayfd 1 -noreset -screen 0 1600x1200x24 -nolisten tcp >"$scratch/display" 2>/dev/null &
server=$!
wait_until 100 grep -q . "$scratch/display" || fail "no X server"
export DISPLAY=":$(head -n 1 "$scratch/display")"

printf '9\n1000\n' | "$native" --headless --save "$scratch/native.png" >/dev/null

# The program carries its icon and its version.
version=$("$native" --version | cut -d' ' -f2)
x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.rsrc' || fail "the program has no resources"
strings -el "$exe" | grep -qx "Fractal Tree" && strings -el "$exe" | grep -qx "$version" || fail "the program's version ($version)"
pass "the program carries its icon and its version $version"

# It needs only Windows' own DLLs: everything else is linked in.
others=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z' |
  grep -vxE '(advapi32|gdi32|imm32|kernel32|oleaut32|setupapi|shell32|user32|version|winmm|msvcrt|ole32|ws2_32|dinput8|hid|cfgmgr32)\.dll' || true)
[ -z "$others" ] || fail "the program needs DLLs of its own: $others"
pass "the program needs only Windows' own DLLs"

# A UTF-8 name is the file's own, not a code page's question marks.
printf '9\n1000\n' | "$wine" "$exe" --headless --save "$scratch/bäume-€.png" >/dev/null
same_picture "$scratch/bäume-€.png" "$scratch/native.png" || fail "a UTF-8 name"
pass "a UTF-8 name gets the picture"

# A file replaced keeps its attributes (hidden here).
echo old > "$scratch/hidden.png"
"$wine" cmd /c attrib +h "$("$wine" winepath -w "$scratch/hidden.png" 2>/dev/null)" >/dev/null 2>&1
printf '9\n1000\n' | "$wine" "$exe" --headless --save "$scratch/hidden.png" >/dev/null
same_picture "$scratch/hidden.png" "$scratch/native.png" || fail "a hidden file replaced"
[[ $(attributes "$scratch/hidden.png") == *H* ]] || fail "a replaced file keeps its attributes: $(attributes "$scratch/hidden.png")"
pass "a replaced file keeps its attributes"

# A read-only file is refused and left as it was.
echo old > "$scratch/read-only.png"
chmod 444 "$scratch/read-only.png"
status=0
errors=$(printf '9\n1000\n' | "$wine" "$exe" --headless --save "$scratch/read-only.png" 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] && [[ $errors == *"Permission denied"* ]] && [ "$(cat "$scratch/read-only.png")" = old ] ||
  fail "a read-only file: status $status, $errors"
pass "a read-only file is refused and kept"

# A device is written in place.
printf '9\n1000\n' | "$wine" "$exe" --headless --save NUL >/dev/null || fail "NUL"
pass "NUL is written in place"

# /? is Windows' --help.
help=$("$wine" "$exe" '/?' </dev/null) || fail "/?: status $?"
[[ $help == Usage:* ]] || fail "/? gave: $help"
pass "/? shows the help"

# A device's name as a file's (with any extension) is refused before the first prompt.
for name in con.png nul.png AUX PRN.gif com1.png LPT9 'sub/Con.png'; do
  status=0
  prompts=$(printf '9\n1000\n' | "$wine" "$exe" --headless --save "$name" 2>"$scratch/errors") || status=$?
  [ "$status" -eq 1 ] && [ -z "$prompts" ] && grep -q "cannot save '$name': .* is the name of a device on Windows" "$scratch/errors" ||
    fail "--save $name: status $status, prompts '$prompts', $(cat "$scratch/errors")"
done
pass "devices' names are refused before the first prompt"

# The terminal backend is not part of this build.
status=0
errors=$("$wine" "$exe" --terminal 2>&1 </dev/null >/dev/null) || status=$?
[ "$status" -eq 2 ] && [[ $errors == *"'--terminal' is not part of this build"* ]] || fail "--terminal: status $status, $errors"
pass "--terminal is refused as not part of this build"

# The window on a private X server: the typed dialogue, the picture saved as the native one.
# (Ctrl+C in the window ends the run with 130 by hand, but not yet reliably when xdotool types
# it under wine: the console's Ctrl+C is checked below.)
window=""
find_window() { window=$(xdotool search --name '^fractal-tree$' 2>/dev/null | head -n 1) && [ -n "$window" ]; }
gone() { ! xdotool search --name '^fractal-tree' >/dev/null 2>&1; }
# Starts the program in a window with the options given, once the last one has gone.
open_window() {
  rm -f "$scratch/window-status"
  wait_until 100 gone || fail "the last run's window stays"
  (cd "$scratch" && "$wine" "$exe" --scale 1 "$@" >/dev/null 2>"$scratch/window-errors"; echo $? >"$scratch/window-status") &
  wait_until 300 find_window || fail "no window: $(cat "$scratch/window-errors")"
}
# Types the two replies as a person does, waits for the tree, and ends the run with a key.
answer_and_key() {
  xdotool windowfocus --sync "$window" type --delay 30 "$1"
  xdotool key --window "$window" Return
  xdotool type --delay 30 "$2"
  xdotool key --window "$window" Return
  wait_until 100 bash -c "xdotool getwindowname $window | grep -q 'done'" || fail "the window never came to the key"
  xdotool key --window "$window" space
}
answer_and_end() {
  answer_and_key "$@"
  wait_until 100 test -s "$scratch/window-status" || fail "the window did not end on a key"
}
open_window --save window.png
answer_and_end 14 32767
printf '14\n32767\n' | "$native" --headless --save "$scratch/native-window.png" >/dev/null
[ "$(cat "$scratch/window-status")" = 0 ] && same_picture "$scratch/window.png" "$scratch/native-window.png" ||
  fail "the window's picture: status $(cat "$scratch/window-status")"
pass "the window takes the typed dialogue and saves the native picture"
# F12 saves a numbered picture and says so in the title, and the run goes on to its key.
open_window
xdotool windowfocus --sync "$window" key F12
# The title names the file in full, as Windows spells its folder (Z:\tmp\...\fractal-tree-001.png).
wait_until 100 bash -c "xdotool getwindowname $window | grep -q 'saved [A-Z]:.*fractal-tree-001\.png'" || fail "F12: $(xdotool getwindowname "$window")"
[ -s "$scratch/fractal-tree-001.png" ] && [ ! -s "$scratch/window-status" ] || fail "F12 wrote no picture, or ended the run"
# F11 takes the window to full screen and back.
geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }
xdotool windowfocus --sync "$window" key F11
wait_until 50 bash -c "[ \"\$(xdotool getwindowgeometry $window | sed -n 's/.*Geometry: //p')\" != 640x480 ]" || fail "F11: $(geometry)"
xdotool windowfocus --sync "$window" key F11
wait_until 50 bash -c "[ \"\$(xdotool getwindowgeometry $window | sed -n 's/.*Geometry: //p')\" = 640x480 ]" || fail "F11 again: $(geometry)"
answer_and_end 3 100
[ "$(cat "$scratch/window-status")" = 0 ] || fail "after F12: status $(cat "$scratch/window-status")"
pass "F12 saves a numbered picture, F11 toggles full screen, and the run goes on"
# Where the current folder cannot take the picture (here it is gone), F12 saves in Pictures.
pictures=$("$wine" winepath -u "$("$wine" cmd /c echo '%USERPROFILE%' 2>/dev/null | tr -d '\r')\\Pictures" 2>/dev/null)
mkdir -p "$scratch/gone"
rm -f "$pictures"/fractal-tree-*.png "$scratch/window-status"
wait_until 100 gone || fail "the last run's window stays"
(cd "$scratch/gone" && "$wine" "$exe" --scale 1 >/dev/null 2>"$scratch/window-errors"; echo $? >"$scratch/window-status") &
wait_until 300 find_window || fail "no window: $(cat "$scratch/window-errors")"
rm -rf "$scratch/gone"
xdotool windowfocus --sync "$window" key F12
wait_until 100 bash -c "xdotool getwindowname $window | grep -q 'saved [A-Z]:.*\\\\Pictures\\\\fractal-tree-001\.png'" ||
  fail "F12 in a folder that is gone: $(xdotool getwindowname "$window")"
[ -s "$pictures/fractal-tree-001.png" ] || fail "F12 wrote nothing into $pictures"
rm -f "$pictures"/fractal-tree-*.png
answer_and_end 3 100
pass "F12 saves in Pictures where the current folder cannot take a new file"

# In a console (a tmux pane, which wine makes one): the closing key is one key press, read
# raw, and Ctrl+C ends the run with the status a shell gives it.
# Each console in a tmux server of its own: one still shutting down takes no new session. The
# command run there is the program, headless, or the one given.
consoles=0
in_console() {
  rm -f "$scratch/console-status"
  tmux -L "$socket" kill-server 2>/dev/null || true
  consoles=$((consoles + 1))
  socket="fractal-tree-wine-$$-$consoles"
  tmux -L "$socket" new-session -d -x 100 -y 20 \
    "env WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all ${1:-"'$wine' '$exe' --headless"}; echo \$? > '$scratch/console-status'; sleep 60"
  # Wine's first console in a new prefix can take half a minute and more to come up.
  wait_until 900 bash -c "tmux -L $socket capture-pane -p | grep -q 'wish to use:'" || fail "no prompt in the console"
}
in_console
tmux -L "$socket" send-keys 9 Enter 1000 Enter
wait_until 100 bash -c "tmux -L $socket capture-pane -p | grep -q 'iterations to use: 1000'" || fail "the count was not echoed"
sleep 0.5
[ ! -s "$scratch/console-status" ] || fail "the line end of the count was taken as the key"
tmux -L "$socket" send-keys x
wait_until 100 test -s "$scratch/console-status" || fail "one key press did not end the run"
[ "$(cat "$scratch/console-status")" = 0 ] || fail "the key: status $(cat "$scratch/console-status")"
pass "in a console the closing key is one key press"
# Started from a Command Prompt, the windows-subsystem program takes its console: the
# prompts, the typed replies and the key, and the exit status for the script.
in_console "'$wine' cmd /c '$("$wine" winepath -w "$exe" 2>/dev/null) --headless & if errorlevel 1 (echo failed) else (echo ended well)'"
tmux -L "$socket" send-keys 14 Enter 500 Enter
wait_until 100 bash -c "tmux -L $socket capture-pane -p | grep -q 'iterations to use: 500'" || fail "cmd: the count was not echoed"
sleep 0.5
tmux -L "$socket" send-keys x
wait_until 100 bash -c "tmux -L $socket capture-pane -p | grep -q 'ended well'" || fail "cmd: $(tmux -L "$socket" capture-pane -p)"
pass "from a Command Prompt the program takes its console"
in_console
tmux -L "$socket" send-keys C-c
wait_until 100 test -s "$scratch/console-status" || fail "Ctrl+C did not end the run"
[ "$(cat "$scratch/console-status")" = 130 ] || fail "Ctrl+C: status $(cat "$scratch/console-status")"
pass "Ctrl+C in a console ends the run with 130"

# The packages: the ZIP's program, and the installer's (a silent install into Program Files
# with a Start-menu entry, and a silent uninstall that takes it all away again).
if [ -n "$zip" ]; then
  mkdir "$scratch/unzipped"
  (cd "$scratch/unzipped" && cmake -E tar xf "$zip")
  [ -f "$scratch/unzipped/README.txt" ] && [ -f "$scratch/unzipped/LICENSE.txt" ] || fail "the ZIP holds README.txt and LICENSE.txt at its top"
  # Plain text for Notepad: Windows' line ends, and the keys, the options and F12's folder.
  ! grep -qv $'\r$' "$scratch/unzipped/README.txt" || fail "README.txt has a line without CR LF"
  for words in "$version" "Start menu" "F12" "--headless" "Pictures" "MIT License"; do
    grep -qF -- "$words" "$scratch/unzipped/README.txt" || fail "README.txt does not say '$words'"
  done
  printf '9\n1000\n' | "$wine" "$scratch/unzipped/fractal-tree.exe" --headless --save "$scratch/zip.png" >/dev/null
  same_picture "$scratch/zip.png" "$scratch/native.png" || fail "the ZIP's program"
  pass "the ZIP's program draws the native picture"
  # Beside it the console program, which a Command Prompt told "fractal-tree" takes first.
  [[ $(x86_64-w64-mingw32-objdump -p "$scratch/unzipped/fractal-tree.com") == *"(Windows CUI)"* ]] ||
    fail "fractal-tree.com is not a console program"
  [[ $(x86_64-w64-mingw32-objdump -p "$scratch/unzipped/fractal-tree.exe") == *"(Windows GUI)"* ]] ||
    fail "fractal-tree.exe is not a windows-subsystem program"
  in_console "'$wine' cmd /c 'cd /d $("$wine" winepath -w "$scratch/unzipped" 2>/dev/null) & fractal-tree --headless & if errorlevel 1 (echo failed) else (echo ended well)'"
  tmux -L "$socket" send-keys 14 Enter 500 Enter
  wait_until 100 bash -c "tmux -L $socket capture-pane -p | grep -q 'iterations to use: 500'" || fail "fractal-tree in cmd: the count was not echoed"
  sleep 0.5
  tmux -L "$socket" send-keys x
  wait_until 100 bash -c "tmux -L $socket capture-pane -p | grep -q 'ended well'" || fail "fractal-tree in cmd: $(tmux -L "$socket" capture-pane -p)"
  printf '9\n1000\n' | "$wine" "$scratch/unzipped/fractal-tree.com" --headless --save "$scratch/zip-console.png" >/dev/null
  same_picture "$scratch/zip-console.png" "$scratch/native.png" || fail "the ZIP's console program"
  pass "the ZIP's console program, fractal-tree.com, takes a Command Prompt's \"fractal-tree\" and draws the native picture"
fi
if [ -n "$installer" ]; then
  installed="$WINEPREFIX/drive_c/Program Files/fractal-tree"
  "$wine" "$installer" /S
  wait_until 100 test -f "$installed/fractal-tree.exe" || fail "the installer put nothing in Program Files"
  [ -f "$installed/fractal-tree.com" ] || fail "the installer left out fractal-tree.com"
  [ -d "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Fractal Tree" ] || fail "no Start-menu entry"
  printf '9\n1000\n' | "$wine" "$installed/fractal-tree.exe" --headless --save "$scratch/installed.png" >/dev/null
  same_picture "$scratch/installed.png" "$scratch/native.png" || fail "the installed program"
  # The installed-programs list shows the program's own icon.
  icon=$("$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\fractal-tree' /v DisplayIcon 2>/dev/null | tr -d '\r')
  [[ $icon == *'REG_SZ    C:\Program Files\fractal-tree\fractal-tree.exe' ]] || fail "DisplayIcon: $icon"
  # The Start-menu entry starts the program in its window, with no console window beside it
  # (a console program shows one, named for the program's path).
  wait_until 100 gone || fail "the last run's window stays"
  "$wine" start 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Fractal Tree\Fractal Tree.lnk'
  wait_until 300 find_window || fail "the Start-menu entry opened no window"
  sleep 1
  others=$(for shown in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    [ "$shown" = "$window" ] || xdotool getwindowname "$shown"; done)
  [ -z "$others" ] || fail "beside the window: $others"
  answer_and_key 3 100
  wait_until 100 gone || fail "the Start menu's run did not end on a key"
  pass "the Start-menu entry starts the program's window, with no console, and the entry has its icon"
  "$wine" "$installed/Uninstall.exe" /S
  wait_until 100 bash -c "! test -e '$installed'" || fail "the uninstaller left $installed"
  pass "the installer's program draws the native picture, and the uninstaller removes it"
fi

echo "wine: $passed passed, 0 failed"
