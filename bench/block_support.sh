#!/usr/bin/env bash
# Block support: the steps of a block table (a 1001-value row, 5 x 5 x 1
# points in the block, and the 200,001-value row of tavrine-table's default)
# and tavrine-table --support as a whole; then
# 1,000,000 locations at block support against the same at point support
# (--integration exact, one thread), with the outputs' sizes compared.
# Usage: bash bench/block_support.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/${1:-build-bench}"

if ! command -v hyperfine >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends hyperfine </dev/null
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRINE_BENCH=ON -DTAVRINE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target tavrine tavrine-table tavrine_block_steps >/dev/null
work="$build/workloads/block_support"
mkdir -p "$work"
cd "$work"
if [ ! -f samples.dat ]; then
  /usr/bin/python3 "$root/bench/make_samples.py" samples.dat 100000
fi
"$build/tavrine-table" --columns v1 --quantiles 1001 -o point.trn samples.dat >/dev/null
model="0.1 Nug + 0.9 Sph(300)"

echo "== block table steps (1001 values per row, block 10 x 10 x 0, 5 x 5 x 1 points)"
"$build/bench/tavrine_block_steps" point.trn "$model" 10,10,0 5,5,1

echo "== tavrine-table --support, whole program"
hyperfine --style basic --warmup 1 --runs 5 \
  -n "variogram, 5 x 5 x 1 points" \
  "$build/tavrine-table --support point.trn --variogram '$model' --block 10,10 -o block.trn" \
  -n "support coefficient" \
  "$build/tavrine-table --support point.trn --support-coefficient 0.8 -o block_r.trn" \
  | grep -E 'Time|±' || true
"$build/tavrine-table" --support point.trn --variogram "$model" --block 10,10 -o block.trn >/dev/null

echo "== from the default table of the same samples (200,001 values per row)"
"$build/tavrine-table" --columns v1 -o long.trn samples.dat >/dev/null
"$build/bench/tavrine_block_steps" long.trn "$model" 10,10,0 5,5,1

echo "== 1,000,000 locations, --integration exact, one thread: block support against point support"
if [ ! -f est.dat ]; then
  /usr/bin/python3 - <<'PY'
import numpy as np
rng = np.random.default_rng(29)
n = 1_000_000
e = rng.normal(0.0, 0.8, n)
v = rng.uniform(0.05, 0.6, n)
with open("est.dat", "w") as f:
    f.write("estimates\n2\nestimate\nvariance\n")
    np.savetxt(f, np.column_stack([e, v]), fmt=["%.5f", "%.5f"])
PY
fi
for support in point block; do
  printf 'p\nSTAR\n1\nest.dat\n1 2\n%s.trn\n10\n%s.out\n' "$support" "$support" >"$support.par"
done
hyperfine --style basic --warmup 1 --runs 5 \
  -n "point support (1001 values per row)" \
  "TAVRINE_THREADS=1 $build/tavrine --integration exact point.par >/dev/null" \
  -n "block support (4097 values per row)" \
  "TAVRINE_THREADS=1 $build/tavrine --integration exact --block-gaussian block.par >/dev/null" \
  | grep -E 'Time|±|faster' || true
