#!/bin/sh
# Run inside a system where terralog is installed without its Recommends:
# a picture saved as PNG needs none of the view libraries; the window and
# the terminal view, asked for by name, end the program with status 1 and
# the loader's message naming the library, before anything is drawn.
set -eu
cd "$(mktemp -d)"
fail() { echo "missing_views: $*" >&2; exit 1; }
answers='2\n38\n15\n3000\nworld.tlg\n'

printf "$answers" | TERRALOG_SCREEN=none TERRALOG_SNAPSHOT=none.png orbview > /dev/null ||
  fail "orbview could not draw without a view"
[ -s none.png ] || fail "no picture saved"

status=0
printf "$answers" | DISPLAY=:0 TERRALOG_SCREEN=window TERRALOG_SNAPSHOT=window.png \
  orbview > /dev/null 2> window.err || status=$?
[ "$status" = 1 ] || fail "the window without SDL2 gave status $status"
grep -qx 'orbview: cannot open the window view: libSDL2-2.0.so.0: cannot open shared object file: No such file or directory' \
  window.err || fail "the window without SDL2 said: $(cat window.err)"
[ ! -e window.png ] || fail "a picture was drawn without a view"

# A controlling terminal from script(1), whose output is the terminal's.
printf "$answers" > answers
status=0
script -qec 'TERRALOG_SCREEN=terminal orbview < answers' /dev/null > terminal.out 2>&1 || status=$?
[ "$status" = 1 ] || fail "the terminal view without libchafa gave status $status"
grep -q 'orbview: cannot open the terminal view: libchafa.so.0: cannot open shared object file' \
  terminal.out || fail "the terminal view without libchafa said: $(cat terminal.out)"
echo "missing_views: without the view libraries, PNG pictures work and the views say what is missing"
