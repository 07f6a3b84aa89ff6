#!/usr/bin/env bash
# The whole command a learner runs to make a table of the 250 most common
# French verbs of one tense, started as a process and timed from start to exit:
#   drilva --make-table fr présent -n 250 -o FILE
# It loads the conjugator's data, conjugates, checks and writes the table.
# Prints the median of the runs beside the quarter-second target (bench/run's
# line format), then the same for every verb the library knows (--all), which
# has no target. Settings: DRILVA_BENCH_MAKE_RUNS (runs, default 15).
set -euo pipefail
build=${DRILVA_BENCH_BUILD:?}
work=${DRILVA_BENCH_WORK:?}
runs=${DRILVA_BENCH_MAKE_RUNS:-15}
drilva=$build/drilva

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# time_runs ARGS...: the median wall time of the runs in milliseconds
time_runs() {
  local i start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$drilva" --make-table "$@" -o "$work/made.txt" 2>"$work/make.err" ||
      { cat "$work/make.err" >&2; exit 1; }
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
  done | median | awk '{ printf "%.1f\n", $1 / 1000 }'
}

common=$(time_runs fr présent -n 250)
verbs=$(($(wc -l <"$work/made.txt") - 1))
printf 'make-table\t--make-table fr présent -n 250 -o FILE: %s verbs, whole command, median of %s runs (ms)\t%s\t250\t< 250\n' \
  "$verbs" "$runs" "$common"
all=$(time_runs fr présent --all)
printf 'make-table --all\t--make-table fr présent --all -o FILE: cut at %s verbs, median of %s runs (ms)\t%s\t\t\n' \
  "$(($(wc -l <"$work/made.txt") - 1))" "$runs" "$all"
