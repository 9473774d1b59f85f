#!/usr/bin/env bash
# tests/web/each_engine.sh COMMAND...: runs COMMAND once for each browser engine of KORVAN_ENGINES
# (chromium firefox webkit webkit-nosab unless given), KORVAN_ENGINE set to it, one after the
# other (two at once would share the cores the show's frame rate is measured on); goes on after a
# failure and fails at the end if any engine's run failed.
set -uo pipefail
failed=()
for engine in ${KORVAN_ENGINES:-chromium firefox webkit webkit-nosab}; do
  echo "# engine: $engine"
  started=$SECONDS
  KORVAN_ENGINE="$engine" "$@" || failed+=("$engine")
  echo "# engine $engine: $((SECONDS - started)) s"
done
[ ${#failed[@]} -eq 0 ] || { echo "each_engine: failed in ${failed[*]}: $*" >&2; exit 1; }
