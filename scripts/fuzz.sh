#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), runs each target over its stored corpus in
# fuzz/corpus/<target>/ as a regression check, then fuzzes each one for
# FUZZ_SECONDS seconds (default 30; 0 runs the regression check alone).
# Exits non-zero when any input crashes, hangs or breaks a checked property; the
# input is then in build-fuzz/findings/<target>/. New inputs found while fuzzing
# go to build-fuzz/corpus/<target>/, never into the source tree.
# For each target it prints "<target>: N runs a second": the rate of the timed
# fuzzing, after libFuzzer's replay of the corpus it starts from. That rate
# moves with libFuzzer's random choices; a target with a fixed corpus in
# fuzz/replay/<target>/ also gets the steadier figure: the CPU time of a replay
# of that corpus, each input FUZZ_REPLAY_RUNS times (default 3), which fails the
# script like the stored corpus when an input fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
source scripts/ensure-packages.sh
ensure_packages "${DRILVA_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-30}
replay_runs=${FUZZ_REPLAY_RUNS:-3}
build=${DRILVA_FUZZ_BUILD_DIR:-$here/build-fuzz}
jobs=${DRILVA_JOBS:-$(nproc 2>/dev/null || echo 2)}

echo "== fuzz build ($build)"
# The sanitizer and fuzzer flags come from CMakeLists.txt (DRILVA_FUZZ).
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DDRILVA_FUZZ=ON -DDRILVA_BUILD_TESTS=OFF >/dev/null
# The targets this configuration has, as fuzz/CMakeLists.txt lists them.
mapfile -t targets <"$build/fuzz/targets.txt"
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets listed in $build/fuzz/targets.txt" >&2
  exit 1
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Copies standard input to standard output with each line's arrival time
# (seconds since the epoch, to the microsecond) in front.
stamp_lines() {
  local LC_ALL=C line
  while IFS= read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
  done
}

failed=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  seeds="$here/fuzz/corpus/${target%_file}"  # fuzz_table_file takes fuzz_table's corpus
  findings="$build/findings/$target"
  work="$build/corpus/$target"
  mkdir -p "$findings" "$work"
  options=(-timeout=25 -rss_limit_mb=2048 -artifact_prefix="$findings/")
  [ -f "$here/fuzz/dict/${target%_file}.dict" ] && options+=(-dict="$here/fuzz/dict/${target%_file}.dict")
  [ "${target%_file}" = fuzz_table ] && options+=(-max_len=16384)

  echo "== $target: the stored corpus"
  mapfile -t inputs < <(find "$seeds" -type f | sort)
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "$target: no stored inputs in $seeds" >&2
    failed+=("$target")
    continue
  fi
  if ! "$binary" "${options[@]}" "${inputs[@]}" >"$findings/regression.log" 2>&1; then
    tail -n 40 "$findings/regression.log"
    echo "$target: a stored input fails (log: $findings/regression.log)" >&2
    failed+=("$target")
    continue
  fi
  echo "${#inputs[@]} inputs pass"

  replay="$here/fuzz/replay/$target"
  if [ -d "$replay" ]; then
    mapfile -t fixed < <(find "$replay" -type f | sort)
    echo "== $target: the fixed replay corpus, ${#fixed[@]} inputs $replay_runs times each"
    # CPU time of the replay alone (user and system, of the target's process).
    TIMEFORMAT='%U %S'
    if ! { time "$binary" "${options[@]}" -runs="$replay_runs" "${fixed[@]}" \
        >"$findings/replay.log" 2>&1; } 2>"$findings/replay.time"; then
      tail -n 40 "$findings/replay.log"
      echo "$target: an input of the replay corpus fails (log: $findings/replay.log)" >&2
      failed+=("$target")
      continue
    fi
    read -r user system <"$findings/replay.time"
    awk -v u="$user" -v s="$system" -v n="$(( ${#fixed[@]} * replay_runs ))" -v t="$target" \
      'BEGIN { printf "%s: replay of the fixed corpus, %d runs in %.2f s of CPU (%d runs a second of CPU)\n", t, n, u + s, n / (u + s) }'
  fi

  [ "$seconds" -gt 0 ] || continue
  echo "== $target: fuzzing for $seconds s"
  # Each line of the log starts with the time it arrived, so that the rate below
  # is that of the fuzzing alone: libFuzzer first runs the whole corpus again
  # (up to its "INITED" line), and its own figures count that time too.
  if ! nice -n 10 "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "$work" "$seeds" 2>&1 | stamp_lines >"$findings/fuzz.log"; then
    grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$findings/fuzz.log" | head -n 20 || true
    echo "$target: fuzzing found a failing input (log: $findings/fuzz.log)" >&2
    failed+=("$target")
    continue
  fi
  grep -E '[[:space:]]INITED[[:space:]]| Done [0-9]+ runs' "$findings/fuzz.log" | cut -d' ' -f2- || true
  # Runs from the end of the corpus replay (the INITED line) to libFuzzer's last
  # line ("Done N runs in S second(s)"), over the time between the two.
  read -r rate runs spent < <(awk '$3 == "INITED" { t0 = $1; n0 = substr($2, 2) }
      $2 == "Done" && $4 == "runs" { t1 = $1; n1 = $3 }
      END { if (t0 != "" && t1 > t0) printf "%d %d %.1f\n", (n1 - n0) / (t1 - t0), n1 - n0, t1 - t0 }' \
      "$findings/fuzz.log") || true
  echo "$target: ${rate:-?} runs a second (${runs:-?} runs in ${spent:-?} s after the corpus replay)"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "Fuzzing passed: ${targets[*]}"
