#!/usr/bin/env bash
# Installs what is missing, builds the tests with the sanitizers and runs them all.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --test
BUILD=build/test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" "$@"
