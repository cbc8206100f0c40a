#!/usr/bin/env bash
# Runs the TypeScript compiler that scripts/setup-deps.sh installed into
# NODE_TOOLS with the remaining arguments.
#   run_tsc.sh NODE_TOOLS ARGS...
set -euo pipefail
tools=$1
shift
tsc="$tools/node_modules/typescript/bin/tsc"
if [ ! -f "$tsc" ]; then
  echo "TypeScript is missing from $tools: run bash scripts/setup-deps.sh test" >&2
  exit 1
fi
exec node "$tsc" "$@"
