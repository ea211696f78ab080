#!/usr/bin/env bash
# Runs clang-tidy 14 with the repository's .clang-tidy over the sources of the
# library, the object server and the tool (src/, server/, tools/), with the
# compile commands of a build directory. Exits non-zero on any finding.
# Usage: scripts/tidy.sh [build-dir]   (default: build; configured first when
# it holds no compile_commands.json)
# QUORL_JOBS sets the number of parallel clang-tidy processes (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/deps.sh tidy
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
jobs=${QUORL_JOBS:-$(nproc)}
# Headers are checked where a source includes them (HeaderFilterRegex).
# Compiler warnings are left to the compiler (QUORL_WERROR): -w keeps clang's
# own, which differ from GCC's under the same flags, out of the findings.
git ls-files -z 'src/*.cc' 'server/*.cc' 'tools/*.cc' |
  xargs -0 -n 1 -P "$jobs" clang-tidy-14 -p "$build" --quiet --warnings-as-errors='*' --extra-arg=-w \
  > "$build/tidy.log" 2>&1 && status=0 || status=$?
# The findings, without the progress lines and the counts of suppressed warnings.
grep -v -e 'warnings\? \(and [0-9]* errors\? \)\?generated\.$' -e '^Suppressed ' -e '^Use -header-filter' \
  "$build/tidy.log" || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy found problems (the whole output is in $build/tidy.log)" >&2
  exit 1
fi
echo "clang-tidy: no findings"
