#!/usr/bin/env bash
# Builds the library and runs its main job, `quorl demo`.
# Usage: scripts/demo.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target quorl_tool -j"$(nproc)"
"$build/quorl" demo
