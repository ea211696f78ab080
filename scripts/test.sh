#!/usr/bin/env bash
# Builds the library with its tests and runs them all through CTest.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]   (default: build)
# QUORL_JOBS sets the number of parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
jobs=${QUORL_JOBS:-$(nproc)}
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
