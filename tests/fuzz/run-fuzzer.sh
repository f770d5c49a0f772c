#!/usr/bin/env bash
# Runs one fuzz target for a bounded time, from its seed corpus (read only)
# and a working corpus of its own; exits non-zero on any finding (crash,
# sanitizer report, leak, time-out, memory over the limit).
#   run-fuzzer.sh BINARY SEED_DIR WORK_DIR
# FUZZ_SECONDS sets the time (default 6 s).
set -euo pipefail
binary=$1 seeds=$2 work=$3
mkdir -p "$work/corpus"
exec "$binary" -max_total_time="${FUZZ_SECONDS:-6}" -timeout=10 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds"
