#!/usr/bin/env bash
# Prints the reliability summary of a test run from the figures the fault and
# bad-input tests append to the file named by KAVRO_RELIABILITY_LOG (one
# "<key> <count>" per line; tests/support/TestSupport.h, RecordFigure).
#
#   scripts/reliability.sh FIGURES_FILE [SANITIZER_RESULT]
#
# scripts/test.sh calls it at the end of every run. Fails when a row was lost.
set -euo pipefail

file=${1:?usage: reliability.sh FIGURES_FILE [SANITIZER_RESULT]}
sanitizer=${2:-not run}

sum() {
    [[ -f $file ]] || { echo 0; return; }
    awk -v key="$1" '$1 == key { n += $2 } END { print n + 0 }' "$file"
}

injected=$(sum fault_injected)
survived=$(sum fault_survived)
inputs=$(sum bad_input)
lost=$(sum rows_lost)

echo "=== Reliability summary ==="
printf '  %-26s %s\n' "faults injected:" "$injected"
printf '  %-26s %s\n' "faults survived:" "$survived"
printf '  %-26s %s\n' "bad inputs tried:" "$inputs"
printf '  %-26s %s\n' "rows lost:" "$lost"
printf '  %-26s %s\n' "sanitizer suite:" "$sanitizer"
(( lost == 0 ))
