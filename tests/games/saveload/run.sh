#!/bin/sh
# run.sh VOBETOOL VOBEPLAYER SRC WORK
#
# Saves and loads across runs of the player with one save folder: run 1 saves slot 1 in the middle of
# a call and ends in the next frame, while the call waits; run 2 loads it and ends in the same frame
# (its variable dump and its screen must be run 1's, but for the status variable that counts the runs);
# run 3 loads it and goes on (the call returns; the components answer with their properties). Then: a run
# killed while it writes save.dat leaves the previous file whole; a damaged slot beside good ones is
# left out of the slot list and refused alone; a save folder that cannot be written.
set -u
tool=$1 player=$2 src=$3 work=$4
fail=0
check() { # check WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then printf 'FAIL: %s:\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"; fail=1; else echo "ok: $1"; fi
}
chattr -i "$work/readonly" 2>/dev/null # left locked by an interrupted run
rm -rf "$work" && mkdir -p "$work/saves"
"$tool" build "$src/src" "$work/game" || { echo "FAIL: build"; exit 1; }
play() { # play SAVEDIR FRAMES NAME: status in $status, dump in $work/NAME.vars, screenshot in
         # $work/NAME.png, stderr in $work/NAME.err
    "$player" --headless --skip-logo --fixed-delta 16 --frames "$2" --save-dir "$1" \
        --dump-vars "$work/$3.vars" --screenshot "$work/$3.png" "$work/game" 2>"$work/$3.err"
    status=$?
}

play "$work/saves" 2 run1
check "run 1 exits" 0 "$status"
check "run 1 variables" "$(cat "$src/expected1.txt")" "$(cat "$work/run1.vars")"
check "save list after run 1" "1	134	最初
status	103" "$("$tool" save list "$work/saves/save.dat")"

play "$work/saves" 2 run2
check "run 2 exits" 0 "$status"
check "run 2 variables: run 1's" "$(cat "$src/expected2.txt")" "$(cat "$work/run2.vars")"
check "run 2 screen: run 1's" 0 "$(cmp -s "$work/run1.png" "$work/run2.png"; echo $?)"
check "the previous file kept" 0 "$(test -f "$work/saves/save.dat.bak"; echo $?)"

play "$work/saves" 10 run3
check "run 3 variables after the call returned" "$(cat "$src/expected3.txt")" "$(cat "$work/run3.vars")"

# A run killed while it writes save.dat (the write stops after 64 bytes) leaves the file whole.
cp "$work/saves/save.dat" "$work/before.dat"
VOBEPLAYER_TEST_WRITE_PAUSE=64 "$player" --headless --skip-logo --fixed-delta 16 --frames 1 \
    --save-dir "$work/saves" "$work/game" 2>/dev/null &
pid=$!
tries=0
while :; do
    part=$(find "$work/saves" -name 'save.dat.??????' -size +63c 2>/dev/null | head -n 1)
    [ -n "$part" ] && break
    tries=$((tries + 1))
    [ $tries -gt 200 ] && break
    sleep 0.05
done
kill -9 $pid 2>/dev/null
wait $pid 2>/dev/null
check "the write was under way when killed" "yes" "$([ -n "$part" ] && echo yes || echo no)"
check "save.dat whole after kill -9" 0 "$(cmp -s "$work/before.dat" "$work/saves/save.dat"; echo $?)"
play "$work/saves" 1 run4
check "the killed write's temporary file is cleared away" "" "$(find "$work/saves" -name 'save.dat.??????')"
check "the game loads after the kill" "$(sed 's/^visits	int	1$/visits	int	4/' "$src/expected1.txt")" \
    "$(cat "$work/run4.vars")"

# A damaged slot 2 beside good slots 1 and 9: the list shows it as damaged, the game starts with the
# others, and loading slot 2 is refused with the system's box.
mkdir -p "$work/parts" "$work/damaged"
"$tool" archive extract "$work/saves/save.dat" "$work/parts" || fail=1
cp "$work/parts/GAMESAVEDATA1" "$work/parts/GAMESAVEDATA9"
printf 'xx' > "$work/parts/GAMESAVEDATA2"
"$tool" archive pack "$work/parts" "$work/damaged/save.dat" || fail=1
list=$("$tool" save list "$work/damaged/save.dat")
check "save list exit status with a damaged slot" 1 "$?"
check "save list with a damaged slot" "1	134	最初
2	error
9	134	最初
status	103" "$(printf '%s\n' "$list" | cut -f1,2,3 | sed 's/^2	error	.*/2	error/')"
printf 'not an archive' > "$work/garbage.dat"
"$tool" save list "$work/garbage.dat" >"$work/garbage.out" 2>"$work/garbage.err"
check "save list of a file that is no archive" "1 0 1" "$? $(wc -l <"$work/garbage.out") $(wc -l <"$work/garbage.err")"
play "$work/damaged" 3 damaged
check "a damaged slot: the run exits normally" 0 "$status"
check "a damaged slot is reported at start" 1 "$(grep -c 'GAMESAVEDATA2' "$work/damaged.err")"
check "loading the damaged slot is refused" 1 "$(grep -c 'このセーブデータは使用できません' "$work/damaged.err")"
check "the good slots stay" 0 "$(cmp -s "$work/parts/GAMESAVEDATA1" "$work/parts/GAMESAVEDATA9"; echo $?)"

# A save folder that cannot be written (read-only, or immutable where the test runs as root): the save
# is refused with the system's error, the run goes on, and nothing appears in the folder.
mkdir -p "$work/readonly"
if [ "$(id -u)" != 0 ]; then chmod 555 "$work/readonly"; locked=yes
elif chattr +i "$work/readonly" 2>/dev/null; then locked=yes
else locked=no; fi
if [ $locked = yes ]; then
    play "$work/readonly" 2 readonly
    check "read-only folder: the run exits normally" 0 "$status"
    check "read-only folder: the system's error is shown" 1 \
        "$(grep -cE '^saveload: .*save\.dat.*(Permission denied|Operation not permitted)' "$work/readonly.err")"
    check "read-only folder: nothing written" "" "$(ls -A "$work/readonly")"
    chmod 755 "$work/readonly" 2>/dev/null
    chattr -i "$work/readonly" 2>/dev/null
else
    echo "skip: read-only folder (cannot lock a folder here)"
fi
# Where save.dat cannot be replaced at all (a folder stands in its place), the save reports the
# system's error and the run goes on.
mkdir -p "$work/blocked/save.dat"
play "$work/blocked" 1 blocked
check "blocked save.dat: the run exits normally" 0 "$status"
check "blocked save.dat: the system's error is shown" 1 "$(grep -c '^saveload: .*/save.dat: Is a directory' "$work/blocked.err")"
exit $fail
