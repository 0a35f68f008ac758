#!/usr/bin/env bash
# Keeps the layout of docs/architecture.md: every include points down the floors
#
#   db/  <-  pairing/  <-  widgets/  <-  pages/  <-  app/
#
# (a file may include from its own floor and those below), and nothing in db/
# includes a file that includes it back. The one way up is the window's own
# declaration, app/Unit1.h, in the handlers of the partner and items pages: they
# are methods of the window. tools/, tests/, bench/ and fuzz/ stand outside.
# Prints each offending include and exits 1; scripts/test.sh runs it first.
set -euo pipefail
cd "$(dirname "$0")/.."

includes=$(grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' \
               --include='*.h' --include='*.cpp' db pairing widgets pages app |
           sed -E 's/:[^"]*"([^"]+)"$/ \1/')

status=0
awk '
    BEGIN { floor["db"] = 0; floor["pairing"] = 1; floor["widgets"] = 2; floor["pages"] = 3; floor["app"] = 4 }
    {
        file = $1; inc = $2
        split(file, f, "/"); split(inc, i, "/")
        if (!(i[1] in floor) || floor[i[1]] <= floor[f[1]]) next
        if (file ~ /^pages\/(partner|items)\/[^\/]+\.cpp$/ && inc == "app/Unit1.h") next
        print "check-floors: " file " includes " inc ", a floor above its own" > "/dev/stderr"
        bad = 1
    }
    END { exit bad }
' <<<"$includes" || status=1

# A circle among db/ files shows as a loop between their names without .h/.cpp.
if ! loop=$(awk '$1 ~ /^db\// && $2 ~ /^db\// {
                     a = $1; b = $2; sub(/\.[^.]+$/, "", a); sub(/\.[^.]+$/, "", b)
                     if (a != b) print a, b
                 }' <<<"$includes" | tsort 2>&1 >/dev/null); then
    echo "check-floors: db/ goes in a circle through" $(sed -n 's/^tsort: db/db/p' <<<"$loop" | sort -u) >&2
    status=1
fi
exit "$status"
