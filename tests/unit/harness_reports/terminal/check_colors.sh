#!/usr/bin/env bash
# Runs a suite on a real pseudo-terminal (util-linux `script`) and
# redirected, and checks when its report carries color sequences.
#   check_colors.sh SUITE            a native suite, color through terminfo
#   check_colors.sh --wine SUITE.exe a Windows suite under wine, color
#                                     through the console, which wine draws
#                                     on the terminal with SGR sequences
# Exits 77 (skipped) when `script`, wine or the xterm terminfo entry is missing.
set -uo pipefail

runner=()
if [[ $1 == --wine ]]; then
  shift
  runner=(wine)
  command -v wine >/dev/null || { echo "wine not installed"; exit 77; }
  export WINEDEBUG=-all
fi
suite=$1
command -v script >/dev/null || { echo "script(1) not installed"; exit 77; }
infocmp xterm-256color >/dev/null 2>&1 || [[ -e /lib/terminfo/x/xterm-256color || -e /usr/share/terminfo/x/xterm-256color ]] ||
  { echo "no xterm-256color terminfo entry"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
esc=$'\x1b'

# on_terminal TERM ARGS...: the report as a terminal shows it.
on_terminal() {
  local term=$1; shift
  local command
  command=$(printf '%q ' "${runner[@]}" "$suite" "$@")
  if [[ -z $term ]]; then
    env -u TERM script -qec "$command" /dev/null >"$work/out" 2>&1 </dev/null
  else
    TERM=$term script -qec "$command" /dev/null >"$work/out" 2>&1 </dev/null
  fi
}

# redirected TERM ARGS...: the report written to a file.
redirected() {
  local term=$1; shift
  TERM=$term "${runner[@]}" "$suite" "$@" >"$work/out" 2>/dev/null
}

expect() {  # expect color|plain DESCRIPTION
  local want=$1 description=$2 has=plain
  # wine's console moves the cursor with sequences of its own; only
  # foreground colors (SGR 30-37) count there.
  if ((${#runner[@]})); then
    grep -q "$esc\[3[0-7]m" "$work/out" && has=color
  else
    grep -q "$esc" "$work/out" && has=color
  fi
  if [[ $has != "$want" ]]; then
    echo "FAIL: $description: expected $want output, got $has:"
    cat -v "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $description"
  fi
}

expect_text() {  # expect_text TEXT DESCRIPTION
  if ! grep -qF -- "$1" "$work/out"; then
    echo "FAIL: $2: missing $(printf '%q' "$1") in:"
    cat -v "$work/out"
    failures=$((failures + 1))
  fi
}

if ((${#runner[@]})); then
  on_terminal xterm-256color --test-threads 1
  expect color "auto on a console"
  expect_text "${esc}[32mo" "green ok"
  expect_text "${esc}[33mi" "yellow ignored"
  on_terminal xterm-256color --color never
  expect plain "never on a console"
  redirected xterm-256color
  expect plain "auto redirected to a file"
  # Without a console there is nothing to draw color with.
  redirected xterm-256color --color always
  expect plain "always redirected to a file"
  exit $((failures == 0 ? 0 : 1))
fi

on_terminal xterm-256color
expect color "auto on a color terminal"
expect_text "test passes ... ${esc}[32mok${esc}(B${esc}[m" "green ok, then reset"
expect_text "test waits ... ${esc}[33mignored, not today${esc}(B${esc}[m" "yellow ignored with its reason"

on_terminal xterm-256color --format terse
expect color "auto on a color terminal, terse"
expect_text "${esc}[32m.${esc}(B${esc}[m" "green dot"
expect_text "${esc}[33mi${esc}(B${esc}[m" "yellow i"

on_terminal dumb
expect plain "auto on a terminal without color (TERM=dumb)"

on_terminal ""
expect plain "auto on a terminal with TERM unset"

on_terminal xterm-256color --color never
expect plain "never on a color terminal"

on_terminal xterm-256color --no-capture
expect plain "auto with capture off"

on_terminal xterm-256color --list
expect plain "listing on a color terminal"

redirected xterm-256color
expect plain "auto redirected to a file"

redirected xterm-256color --color always
expect color "always redirected to a file"

redirected dumb --color always
expect plain "always redirected, but TERM cannot draw color"

exit $((failures == 0 ? 0 : 1))
