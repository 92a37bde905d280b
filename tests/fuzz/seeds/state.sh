#!/usr/bin/env bash
# Writes seeds into the folder given, made at run time by the product's own writers: the target
# itself, started in its seed-maker mode (scripts/fuzz.sh names it in TOVREN_FUZZ_TARGET).
set -euo pipefail
TOVREN_FUZZ_WRITE_SEEDS="$1" "$TOVREN_FUZZ_TARGET"
