#!/usr/bin/env bash
# The scripts' shared option reader (scripts/common.sh: parse_options,
# need_argument) on a sample script, a table of calls and what each must give:
# exit status, then the variables or the message.
set -uo pipefail
common=$(cd "$(dirname "$0")/../scripts" && pwd)/common.sh
sample=$(mktemp)
trap 'rm -f "$sample"' EXIT
cat >"$sample" <<SCRIPT
#!/usr/bin/env bash
# A sample script.
#
#   sample.sh DIR [--n N] [--fast] [COUNT]
set -euo pipefail
. "$common"
need_argument 4 "\$@"
dir=\$1
shift
n=5 fast=0 count=7
parse_options sample --n=n --fast:fast=1 NUMBER=count --help -- "\$@"
echo "dir=\$dir n=\$n fast=\$fast count=\$count"
SCRIPT

failures=0
check() {
    local expected_status=$1 expected=$2 status output
    shift 2
    output=$(bash "$sample" "$@" 2>&1)
    status=$?
    if [[ $status != "$expected_status" || $output != "$expected" ]]; then
        printf 'FAIL: sample.sh %s\n  expected %s: %s\n  got      %s: %s\n' "$*" "$expected_status" "$expected" \
            "$status" "$output"
        failures=$((failures + 1))
    fi
}

check 0 "dir=d n=5 fast=0 count=7" d
check 0 "dir=d n=12 fast=1 count=300" d --n 12 --fast 300
check 0 "dir=d n=--fast fast=0 count=7" d --n --fast   # a value is taken as it comes
check 0 "dir=d n=a b fast=0 count=7" d --n "a b"
check 2 "sample: unknown argument --slow" d --slow
check 2 "sample: unknown argument x" d x
check 2 "sample: --n takes a value" d --fast --n
check 2 "usage:   sample.sh DIR [--n N] [--fast] [COUNT]"
check 0 "A sample script.

  sample.sh DIR [--n N] [--fast] [COUNT]" d --help
check 0 "A sample script.

  sample.sh DIR [--n N] [--fast] [COUNT]" d -h

(( failures == 0 )) && echo "script options: all cases passed"
exit $(( failures > 0 ))
