#!/usr/bin/env bash
# Runs one stack (fit to 80 pixels wide, save JPEG) over 1,000 small photographs twice: with
# `vornalt -s` on the command line, and from the main window on a private Xvfb, where the files
# are chosen in the file dialog and the run is started with Stack > Run Stack by XTest keys.
# Prints both times (from the start of the run to the last output file) and their ratio; the
# window's run should stay within 1.2 times the command line's.
#
#   bench/run_window.sh [files] [runs]     (default: 1000 files, 3 runs; the fastest counts)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VORNALT_BUILD_DIR:-$root/build}"

if ! VORNALT_BUILD_DIR="$build" "$root/scripts/build" vornalt bench_window_run >"${TMPDIR:-/tmp}/bench-window-build.log" 2>&1; then
  tail -n 30 "${TMPDIR:-/tmp}/bench-window-build.log" >&2
  echo "run_window: building failed" >&2
  exit 1
fi
"$build/bench/bench_window_run" "$build/app/vornalt" "${1:-1000}" "${2:-3}"
