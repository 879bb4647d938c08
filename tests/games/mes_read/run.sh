#!/bin/sh
# run.sh VOBETOOL VOBEPLAYER GAME WORK
#
# Read flags survive to the next run in the same save folder: run 1 reads the first page of a tracked
# text (its play-start says "0"); run 2 finds it read ("1") and reads the second page ("0"); run 3 finds
# both read. The status variable `runs` counts the runs.
set -u
tool=$1 player=$2 game=$3 work=$4
fail=0
rm -rf "$work" && mkdir -p "$work/saves"
"$tool" build "$game/src" "$work/game" || { echo "FAIL: build"; exit 1; }
for run in 1 2 3; do
    "$player" --headless --skip-logo --fixed-delta 16 --frames 12 --save-dir "$work/saves" \
        --dump-vars "$work/run$run.vars" "$work/game" 2>"$work/run$run.err"
    status=$?
    if [ "$status" -ne 0 ]; then echo "FAIL: run $run exited with $status"; cat "$work/run$run.err"; fail=1; fi
    if diff -u "$game/run$run.txt" "$work/run$run.vars"; then echo "ok: run $run"; else echo "FAIL: run $run"; fail=1; fi
done
exit $fail
