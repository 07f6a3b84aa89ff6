#!/usr/bin/env bash
# Runs shellcheck over every shell script of the tree (settings: .shellcheckrc).
# Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t scripts < <({
  printf '%s\n' scripts/test scripts/run bench/run .ci/run
  find scripts tests bench -name '*.sh' -type f
} | sort -u)
shellcheck -x "${scripts[@]}"
