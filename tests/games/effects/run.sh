#!/bin/sh
# run.sh VOBETOOL VOBEPLAYER SRC WORK
# The effects draw from the game clock and the system's generator only: two runs under the fixed clock
# leave the same screenshot, a run stopped at another frame a different one, and the flame is visible.
set -u
tool=$1 player=$2 src=$3 work=$4
fail=0
rm -rf "$work" && mkdir -p "$work"
"$tool" build "$src" "$work/game" || { echo "FAIL: build"; exit 1; }
play() { # play FRAMES OUT
    "$player" --headless --skip-logo --fixed-delta 16 --frames "$1" --screenshot "$2" "$work/game" 2>"$work/err" ||
        { echo "FAIL: the player exited with $?"; cat "$work/err"; fail=1; }
}
play 40 "$work/a.png"
play 40 "$work/b.png"
play 41 "$work/c.png"
if cmp -s "$work/a.png" "$work/b.png"; then echo "ok: the same picture twice"; else echo "FAIL: two runs differ"; fail=1; fi
if cmp -s "$work/a.png" "$work/c.png"; then echo "FAIL: the effects stood still"; fail=1; else echo "ok: the effects move"; fi
# Flame colours (red above 128 with less blue) below the wave.
if command -v convert >/dev/null 2>&1; then
    hot=$(convert "$work/a.png" -crop 100x60+10+30 -fx 'r>0.5 && b<0.4 ? 1 : 0' -format '%[fx:mean*w*h]' info:)
    if [ "${hot%.*}" -gt 50 ]; then echo "ok: the flame shows ($hot pixels)"; else echo "FAIL: no flame ($hot)"; fail=1; fi
fi
exit $fail
