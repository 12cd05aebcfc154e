#!/usr/bin/env bash
# scripts/run as a user meets it: a build that has something to do shows its progress on
# standard error, then the program starts, its standard output its own; one with nothing to
# do says nothing.
#
#   tests/run_script_test.sh BUILD_DIR   (a configured Release build of this source)
set -uo pipefail
build=$1
project_root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

rm -f "$build/fractal-tree"  # the program to link again
BUILD_DIR=$build "$project_root/scripts/run" --version > "$scratch/out" 2> "$scratch/err" || fail "scripts/run --version failed"
grep -q '^fractal-tree ' "$scratch/out" || fail "no version on standard output: $(head -c 300 "$scratch/out")"
grep -q '%\] Linking CXX executable fractal-tree' "$scratch/err" || fail "no progress on standard error: $(head -c 300 "$scratch/err")"
grep -q 'Linking' "$scratch/out" && fail "the build's progress is on standard output"

BUILD_DIR=$build "$project_root/scripts/run" --version > "$scratch/out" 2> "$scratch/err" || fail "the second scripts/run failed"
[ -s "$scratch/err" ] && fail "a build with nothing to do said: $(head -c 300 "$scratch/err")"
[ "$failures" -eq 0 ] && echo "scripts/run: every check passed"
[ "$failures" -eq 0 ]
