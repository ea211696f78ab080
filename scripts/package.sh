#!/usr/bin/env bash
# Builds the Debian packages (libquorl0, libquorl-dev, quorl, python3-quorl)
# into <build-dir>/packages and checks them with lintian.
# Usage: scripts/package.sh [build-dir] [extra cmake arguments...]   (default: build-deb)
# QUORL_JOBS sets the number of parallel build jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
shift || true
scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORL_BUILD_TESTS=OFF -DQUORL_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j"${QUORL_JOBS:-$(nproc)}"
rm -f "$build"/packages/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/packages/*.deb
# Errors fail the build; warnings are shown.
lintian --fail-on error "$build"/packages/*.deb
