#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), runs each target over its stored corpus in
# fuzz/corpus/<target>/ as a regression check, then fuzzes each one for
# FUZZ_SECONDS seconds (default 30; 0 runs the regression check alone).
# Exits non-zero when any input crashes, hangs or breaks a checked property; the
# input is then in build-fuzz/findings/<target>/. New inputs found while fuzzing
# go to build-fuzz/corpus/<target>/, never into the source tree.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
source scripts/ensure-packages.sh
ensure_packages "${DRILVA_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-30}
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

  [ "$seconds" -gt 0 ] || continue
  echo "== $target: fuzzing for $seconds s"
  if ! nice -n 10 "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "$work" "$seeds" >"$findings/fuzz.log" 2>&1; then
    grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$findings/fuzz.log" | head -n 20 || true
    echo "$target: fuzzing found a failing input (log: $findings/fuzz.log)" >&2
    failed+=("$target")
    continue
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$findings/fuzz.log" || true
  # libFuzzer's own count of runs a second, from its last report of the run.
  rate=$(grep -o 'exec/s: [0-9]*' "$findings/fuzz.log" | tail -n 1 | cut -d' ' -f2)
  echo "$target: ${rate:-?} runs a second"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "Fuzzing passed: ${targets[*]}"
