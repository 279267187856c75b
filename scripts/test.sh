#!/usr/bin/env bash
# Builds Quorvane and runs its whole test suite.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
build_all
"$ROOT/scripts/build-windows.sh"
cd "$BUILD"
ctest --output-on-failure --timeout 1500 -j2
# A short fuzzing pass over every reader of files and sources.
"$ROOT/scripts/fuzz.sh" --short
