#!/usr/bin/env bash
# Configures and builds the project.
#
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
#
# BUILD_DIR defaults to "build" (relative to the repository root).  Uses Ninja
# when it is installed and the build directory is new; an existing build
# directory keeps its generator.  KAVRO_BUILD_JOBS overrides the job count (2).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
if [[ $# -gt 0 && $1 != -* ]]; then
    build_dir=$1
    shift
fi

generator=()
if [[ ! -f $build_dir/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${generator[@]}" "$@"
cmake --build "$build_dir" -j "${KAVRO_BUILD_JOBS:-2}"
