#!/usr/bin/env bash
# Builds and runs every benchmark; each program ends with `ratio <name> <value>` lines.
# Usage: scripts/bench.sh [build-dir]   (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
scripts/deps.sh --bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench -j"$(nproc)"
