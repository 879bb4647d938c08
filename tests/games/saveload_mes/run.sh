#!/bin/sh
# run.sh VOBETOOL VOBEPLAYER SRC WORK
#
# The message window and the backlog in a save: run 1 saves while page two of a text is being typed;
# run 2 loads it and lets the page finish. Its screen and variables must be those of a run that never
# saved. A later start in the same save folder finds both pages read (the status record of run 2).
set -u
tool=$1 player=$2 src=$3 work=$4
fail=0
check() { # check WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then printf 'FAIL: %s:\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"; fail=1; else echo "ok: $1"; fi
}
rm -rf "$work" && mkdir -p "$work/saves" "$work/plain-saves"
"$tool" build "$src/src" "$work/game" || { echo "FAIL: build"; exit 1; }
play() { # play GAME SAVEDIR FRAMES NAME
    "$player" --headless --skip-logo --fixed-delta 16 --frames "$3" --save-dir "$2" \
        --dump-vars "$work/$4.vars" --screenshot "$work/$4.png" "$1" 2>"$work/$4.err"
    status=$?
    [ $status -eq 0 ] || { echo "FAIL: $4 exited with $status"; cat "$work/$4.err"; fail=1; }
}
cp -r "$work/game" "$work/plain" && : > "$work/plain/plain.txt"
cp -r "$work/game" "$work/load" && : > "$work/load/load.txt"

# The reference: page one (4 characters, 50 ms each) ends at frame 13, page two starts after the
# wait of 400 ms (frame 26) and is typed by frame 26 + 12 * 50 / 16 < 70; at frame 90 all is still.
play "$work/plain" "$work/plain-saves" 90 plain
check "reference: two unread pages, one in the backlog" "cap	str	
hist	int	1
seen	str	00" "$(cat "$work/plain.vars")"

play "$work/game" "$work/saves" 40 save
check "the save is listed" "1	134	mes" "$("$tool" save list "$work/saves/save.dat" | head -n 1)"
# Loaded at the end of frame 1, the game is where run 1 saved it (frame 36): 54 frames later it
# stands where the reference stands at frame 90.
play "$work/load" "$work/saves" 55 load
check "loaded run: the reference's variables" "$(cat "$work/plain.vars")" "$(cat "$work/load.vars")"
check "loaded run: the reference's screen" 0 "$(cmp -s "$work/plain.png" "$work/load.png"; echo $?)"

# A new start in the same folder: the read flags came back from the status record.
play "$work/plain" "$work/saves" 90 again
check "both pages read in an earlier run" "seen	str	11" "$(grep '^seen' "$work/again.vars")"
exit $fail
