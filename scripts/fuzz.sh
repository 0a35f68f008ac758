#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in their own build directory and runs each for
# a bounded time. No database server is needed.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]          (default 30)
#
# KAVRO_FUZZ_BUILD_DIR changes the build directory (build-fuzz). The corpus
# grows in BUILD_DIR/corpus/<target> (seeded from fuzz/corpus/<target>); an
# input that breaks a target is kept in BUILD_DIR/findings/<target>/ and the
# script fails. Re-run one:  BUILD_DIR/fuzz/<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "fuzz: seconds must be a number: $seconds" >&2; exit 2; }
build=${KAVRO_FUZZ_BUILD_DIR:-build-fuzz}
targets=(fuzz_win1250 fuzz_filter_slot)

bash scripts/deps.sh
command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (scripts/deps.sh installs it)" >&2; exit 1; }

generator=()
if [[ ! -f $build/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKAVRO_FUZZ=ON \
      "${generator[@]}" >/dev/null
cmake --build "$build" -j "${KAVRO_BUILD_JOBS:-2}" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=halt_on_error=1:print_stacktrace=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0

status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    echo "fuzz: $target for ${seconds}s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$findings/" \
            "$corpus" "fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
        status=1
        echo "fuzz: $target FAILED; input kept in $findings/" >&2
        tail -n 40 "$build/$target.log" >&2
    else
        grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/$target.log" \
            | sed "s/^/fuzz: $target /" || true
    fi
done
exit "$status"
