#!/usr/bin/env bash
# Builds bench_delivery_names and prints the time per file of naming files delivered into one flat
# place, 1,000, 10,000 and 20,000 of one file name beside as many of distinct names.
#
#   bench/run_delivery_names.sh [count...]     (default: 1000 10000 20000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VORNALT_BUILD_DIR:-$root/build}"

if ! VORNALT_BUILD_DIR="$build" "$root/scripts/build" bench_delivery_names >"${TMPDIR:-/tmp}/bench-names-build.log" 2>&1; then
  tail -n 30 "${TMPDIR:-/tmp}/bench-names-build.log" >&2
  echo "run_delivery_names: building bench_delivery_names failed" >&2
  exit 1
fi
"$build/bench/bench_delivery_names" "$@"
