#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
# As root it runs apt-get (one `apt-get update` first); otherwise it lists
# the missing packages and stops.
# Usage: scripts/deps.sh [tidy|--bench]   (tidy: only the package of
# scripts/tidy.sh; --bench: also those the benchmarks compare against, nginx)
set -euo pipefail

PACKAGES=(cmake g++ make pkg-config libpugixml-dev libexpat1-dev libcurl4-openssl-dev libssl-dev
          libcpp-httplib-dev libboost1.81-dev libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev nlohmann-json3-dev help2man libxml2-utils openssl
          libpq-dev postgresql chromium nodejs
          pybind11-dev python3-pybind11 python3-dev python3-pytest
          lintian dpkg-dev fakeroot file clang-format-14 clang-tidy-14)
if [ "${1:-}" = tidy ]; then
  PACKAGES=(clang-tidy-14)
elif [ "${1:-}" = --bench ]; then
  PACKAGES+=(nginx-light)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# npm comes with nodejs from some sources and as Debian's own package from
# others: asked for only when no npm is found.
[ "${1:-}" = tidy ] || command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "These Debian packages are missing; install them as root and run again:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
