#!/bin/sh
# Runs a test program on a virtual X server of its own. Without xvfb-run the test is skipped (77).
# With --wm NAME first, the window manager NAME runs on that server too (skipped when it is missing).
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is not installed (Debian package xvfb)"
  exit 77
fi
unset SDL_VIDEODRIVER
if [ "$1" = "--wm" ]; then
  wm=$2
  shift 2
  if ! command -v "$wm" >/dev/null 2>&1; then
    echo "skipped: the window manager $wm is not installed"
    exit 77
  fi
  export VOBE_TEST_WM="$wm"
  exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '"$VOBE_TEST_WM" >/dev/null 2>&1 & sleep 0.5; "$@"; rc=$?; kill $! 2>/dev/null; exit $rc' sh "$@"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
