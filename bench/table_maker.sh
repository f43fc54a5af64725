#!/usr/bin/env bash
# tavrine-table on 1,000,000 samples of three variables with a weight
# column (10 classes, 1001 values per row, with the scores file) against
# `sort -g -k4,4` on the same file, and its peak memory.
# sort -g takes tens of seconds here: RUNS (default 3) sets the runs of each.
# Usage: bash bench/table_maker.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/${1:-build-bench}"

if ! command -v hyperfine >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends hyperfine </dev/null
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRINE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target tavrine-table >/dev/null
maker="$build/tavrine-table"
work="$build/workloads/table_maker"
mkdir -p "$work"
if [ ! -f "$work/samples.dat" ]; then
  /usr/bin/python3 bench/make_samples.py "$work/samples.dat" 1000000
fi

echo "== tavrine-table (1,000,000 samples, 3 variables and a weight, C = 10, Q = 1001)"
make_table="$maker --columns 4,5,6 --weight 7 --classes 10 --quantiles 1001 -o $work/table.trn --scores $work/scores.dat $work/samples.dat"
hyperfine --style basic --runs "${RUNS:-3}" \
  -n tavrine-table "$make_table >/dev/null" \
  -n sort "sort -g -k4,4 $work/samples.dat >$work/sorted.dat" \
  --export-json "$work/table_maker.json" | grep -E 'Time|±|faster' || true
/usr/bin/python3 - "$work/table_maker.json" <<'PY'
import json, sys
r = {x['command']: x['mean'] for x in json.load(open(sys.argv[1]))['results']}
print(f"tavrine-table {r['tavrine-table']:.3f} s, sort -g {r['sort']:.3f} s: "
      f"{r['tavrine-table'] / r['sort']:.2f} of sort's time (target: at most 0.50)")
PY
kb=$(/usr/bin/time -f %M $make_table 2>&1 >/dev/null | tail -1)
echo "tavrine-table peak memory: $kb kB (target: under 100 MB)"
