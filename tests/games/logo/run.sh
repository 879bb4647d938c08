#!/bin/sh
# run.sh VOBETOOL VOBEPLAYER SRC WORK
# The logo the player carries plays before the game. Its film is 180 ticks of 1/60 s; the cinema shows
# its first tick at frame 1 and its time runs from frame 3, so at 16 ms a frame the film reaches tick
# 180 (round(16 x 187 / (1000 / 60)) = 180) at frame 189 and removes itself; frame 190 ends the logo
# step and the game's first command runs at frame 191, at the game clock 16 x 191 = 0xBF0. Space at
# frame 20 removes the logo at once: the game starts at frame 22 (0x160). With --skip-logo it starts at
# frame 1 (0x10). While the logo plays, the picture shows it centred on the black screen.
set -u
tool=$1 player=$2 src=$3 work=$4
fail=0
check() { # check WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then echo "FAIL: $1: expected $2, got $3"; fail=1; else echo "ok: $1"; fi
}
rm -rf "$work" && mkdir -p "$work"
"$tool" build "$src" "$work/game" || { echo "FAIL: build"; exit 1; }
play() { # play NAME OPTIONS...: the first trace line of the run in $first
    name=$1
    shift
    rm -f "$work/$name.trace"
    "$player" --headless --fixed-delta 16 --trace "$work/$name.trace" "$@" "$work/game" 2>"$work/$name.err" ||
        { echo "FAIL: $name: the player exited with $?"; cat "$work/$name.err"; fail=1; }
    first=$(head -n 1 "$work/$name.trace" 2>/dev/null)
}
play whole --frames 200
check "the game starts after the whole logo" "00000bf0 : main.vsb(2)" "$first"
play short --frames 190
check "no game command while the logo plays" "" "$first"
printf '20 keydown 32\n21 keyup 32\n' > "$work/space.txt"
play space --frames 30 --input "$work/space.txt"
check "Space removes the logo" "00000160 : main.vsb(2)" "$first"
play skip --frames 3 --skip-logo
check "--skip-logo" "00000010 : main.vsb(2)" "$first"
# At frame 100 the picture stands at full strength in the middle of the screen: the film (368 x 112)
# at ((640 - 368) / 2, (480 - 112) / 2) = (136, 184), the picture at (16, 6) in it; its badge is
# orange at (12, 40) of the picture, the play mark white at (34, 40), and the corner stays black.
play shot --frames 100 --screenshot "$work/shot.png"
if command -v convert >/dev/null 2>&1; then
    at() { convert "$work/shot.png" -crop "1x1+$1+$2" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]" info:; }
    badge=$(at 164 230)
    case $badge in 255,*) echo "ok: the badge ($badge)" ;; *) echo "FAIL: no badge at (164, 230): $badge"; fail=1 ;; esac
    check "the play mark" "255,255,255" "$(at 186 230)"
    check "the screen around" "0,0,0" "$(at 5 5)"
fi
exit $fail
