#!/usr/bin/env bash
# The Windows layer script in Node: the client's own assembly of it (printed
# by a Windows program under Wine), then the checks of layer_script_test.js.
# Usage: layer_script_test.sh WINE PRINT_PROGRAM NODE TEST_JS
set -euo pipefail
wine=$1 printer=$2 node=$3 test_js=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine's own messages go to a file; the program's output is the script.
"$wine" "$printer" >"$work/layer.txt" 2>"$work/wine.log" || { cat "$work/wine.log" >&2; exit 1; }
exec "$node" "$test_js" "$work/layer.txt"
