#!/usr/bin/env bash
# The installation and the Debian package, checked as a user and a distribution would:
#   install_test.sh install BUILD_DIR   cmake --install with DESTDIR: the files, the desktop entry,
#                                       the manual page, the completion, the installed program
#   install_test.sh package BUILD_DIR   cpack -G DEB, its fields, lintian, the unpacked program
set -euo pipefail
what=$1
build=$(cd "$2" && pwd)
cmake_command=${CMAKE_COMMAND:-cmake}
cpack_command=${CPACK_COMMAND:-cpack}
scratch=$(mktemp -d /tmp/fractal-tree-install.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The checkers come with the test packages (scripts/test installs them); without them there is
# nothing to check with.
tools=(desktop-file-validate mandoc bash)
[ "$what" = package ] && tools+=(dpkg-deb dpkg-shlibdeps lintian)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The picture the built program saves for the replies given, to compare an installed one with.
echo "14 32767" | "$build/fractal-tree" --headless --save "$scratch/expected.png" >/dev/null

# The options a text lists, one per line, sorted.
options_in() { grep -o -- '--[a-z][a-z-]*' | sort -u; }

check_installed_program() {
  local program=$1
  echo "14 32767" | "$program" --headless --save "$scratch/installed.png" >/dev/null ||
    fail "$program did not run"
  "$build/tests/same_picture" "$scratch/expected.png" "$scratch/installed.png" || fail "$program saved another picture"
}

# The width and height of a PNG, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }

case $what in
install)
  root="$scratch/root"
  DESTDIR="$root" "$cmake_command" --install "$build" --prefix /opt/fractal-tree >/dev/null
  prefix="$root/opt/fractal-tree"
  for file in bin/fractal-tree share/man/man1/fractal-tree.1 share/applications/fractal-tree.desktop \
    share/bash-completion/completions/fractal-tree share/doc/fractal-tree/copyright \
    share/doc/fractal-tree/changelog.gz; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
  done
  for size in 16 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/fractal-tree.png"
    if [ -f "$icon" ]; then
      [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $(png_size "$icon")"
    else
      fail "no ${size}x${size} icon"
    fi
  done
  [ -x "$prefix/bin/fractal-tree" ] || fail "the program is not executable"
  check_installed_program "$prefix/bin/fractal-tree"

  # The desktop entry and the manual page pass their checkers without a word.
  report=$(desktop-file-validate "$prefix/share/applications/fractal-tree.desktop" 2>&1) ||
    fail "desktop-file-validate failed"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
  report=$(mandoc -Tlint "$prefix/share/man/man1/fractal-tree.1" 2>&1) || fail "mandoc -Tlint failed"
  [ -z "$report" ] || fail "mandoc -Tlint: $report"
  # It points on, to the page the program also is.
  mandoc -Tascii "$prefix/share/man/man1/fractal-tree.1" | sed 's/.\x08//g' | grep -q '^SEE ALSO' || fail "the manual page has no SEE ALSO"
  mandoc -Tascii "$prefix/share/man/man1/fractal-tree.1" | sed 's/.\x08//g' | grep -q 'web browser' || fail "the manual page does not name the web page"

  # --help (made from the program's table of options), the manual page, its SYNOPSIS and the
  # completion list the same options.
  help=$("$prefix/bin/fractal-tree" --help | options_in)
  manual_text=$(mandoc -Tascii "$prefix/share/man/man1/fractal-tree.1" | sed 's/.\x08//g')
  manual=$(echo "$manual_text" | options_in)
  synopsis=$(echo "$manual_text" | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | options_in)
  completion=$(grep -- '--' "$prefix/share/bash-completion/completions/fractal-tree" | options_in)
  [ "$help" = "$manual" ] || fail "--help and the manual page differ: $(diff <(echo "$help") <(echo "$manual") | grep '^[<>]' | tr '\n' ' ')"
  [ "$help" = "$synopsis" ] || fail "--help and the manual page's SYNOPSIS differ: $(diff <(echo "$help") <(echo "$synopsis") | grep '^[<>]' | tr '\n' ' ')"
  [ "$help" = "$completion" ] || fail "--help and the completion differ: $(diff <(echo "$help") <(echo "$completion") | grep '^[<>]' | tr '\n' ' ')"

  # The completion completes options and, after --save, file names.
  touch "$scratch/tree.png"
  completed=$(cd "$scratch" && bash -c 'source "$1"; COMP_WORDS=(fractal-tree --sa); COMP_CWORD=1; _fractal_tree;
    printf "%s " "${COMPREPLY[@]}"; COMP_WORDS=(fractal-tree --save tr); COMP_CWORD=2; _fractal_tree;
    printf "%s" "${COMPREPLY[@]}"' completion "$prefix/share/bash-completion/completions/fractal-tree")
  [ "$completed" = "--save --save-scale tree.png" ] || fail "the completion gave: $completed"
  ;;
package)
  # Made in the scratch folder, not the build's: two runs of the tests at once each make their own.
  (cd "$build" && "$cpack_command" -G DEB -B "$scratch/package" >/dev/null) || fail "cpack -G DEB failed"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  deb="$scratch/package/fractal-tree_${version}_$(dpkg --print-architecture).deb"
  [ -f "$deb" ] || { fail "no $deb"; exit 1; }
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libc6 libpng16 libgif libsdl2 libchafa; do
    [[ $depends == *$library* ]] || fail "Depends has no $library: $depends"
  done
  [ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "Section: $(dpkg-deb -f "$deb" Section)"
  [[ $(dpkg-deb -f "$deb" Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "no extended description"
  dpkg-deb -c "$deb" | grep -q ' ./usr/share/man/man1/fractal-tree.1.gz$' || fail "no compressed manual page"
  # lintian: no errors (its warnings and notes are shown), and the distribution's hardening.
  report=$(lintian -I --fail-on error --tag-display-limit 0 "$deb") || fail "lintian reports errors: $report"
  echo "$report"
  for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro; do
    [[ $report != *"$tag"* ]] || fail "lintian: $tag"
  done
  dpkg-deb -x "$deb" "$scratch/unpacked"
  check_installed_program "$scratch/unpacked/usr/bin/fractal-tree"
  ;;
*)
  echo "install_test.sh: install or package, not '$what'" >&2
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "$what: every check passed"
