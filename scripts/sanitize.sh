#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (DRILVA_SANITIZE: -fno-sanitize-recover, so any report stops the test) in
# build-asan and runs every test there. Exits non-zero on any failure or report.
# Leaks are reported too; scripts/lsan-suppressions.txt holds the only ones
# tolerated, all inside system libraries (fontconfig, libdbus) that the Qt tests
# and the end-to-end test load, never in the program's own code.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
source scripts/ensure-packages.sh
ensure_packages "${DRILVA_BUILD_PACKAGES[@]}" "${DRILVA_TEST_PACKAGES[@]}"

jobs=${DRILVA_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${DRILVA_SANITIZE_BUILD_DIR:-$here/build-asan}

echo "== sanitizer build ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRILVA_WERROR=ON \
  -DDRILVA_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0}
echo "== tests under the sanitizers"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
echo "All tests passed under ASan and UBSan."
