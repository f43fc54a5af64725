#!/usr/bin/env bash
# End-to-end benchmarks: the program against a build that back-transforms
# every location the straightforward way, on the same generated workloads,
# side by side in one run; then the plain text workload against mawk and cp,
# and the peak memory; the Python and R doors against the library and the
# program. Prints the ratios. Usage: bash bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if ! command -v hyperfine >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends hyperfine </dev/null
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVRINE_BENCH=ON -DTAVRINE_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
cmake -S . -B build-reference -DCMAKE_BUILD_TYPE=Release -DTAVRINE_REFERENCE_ENGINE=ON \
  -DTAVRINE_TESTS=OFF >/dev/null
cmake --build build-reference -j "$(nproc)" --target tavrine >/dev/null
fast="$root/build-bench/tavrine"
reference="$root/build-reference/tavrine"
work="$root/build-bench/workloads"
mkdir -p "$work"

echo "== micro-benchmarks"
"$root/build-bench/bench/tavrine_micro"

# name variables class_count quantile_count discretization locations
generate() {
  local dir="$work/$1"
  if [ ! -f "$dir/tavrine.par" ]; then
    "$root/build-bench/bench/tavrine_workload" "$dir" "$2" "$3" "$4" "$5" "$6" 1 >/dev/null
  fi
  sed 's/^tavrine.out/reference.out/' "$dir/tavrine.par" >"$dir/reference.par"
}

compare() {  # name locations reference-runs
  local dir="$work/$1"
  echo "== $1 ($2 locations)"
  # Runs of the builds alternate, so that a change in the machine's speed
  # during the benchmark falls on every side alike.
  /usr/bin/python3 - "$dir" "$fast" "$reference" "$1" "$2" "$3" <<'PY'
import os, subprocess, sys, time
folder, fast, reference, name, locations, rounds = sys.argv[1:]
locations, rounds = int(locations), int(rounds)

def timed(program, parameters, threads=None):
    env = dict(os.environ)
    env.pop("TAVRINE_THREADS", None)
    if threads is not None:
        env["TAVRINE_THREADS"] = str(threads)
    start = time.perf_counter()
    subprocess.run([program, parameters], cwd=folder, stdout=subprocess.DEVNULL, check=True, env=env)
    return time.perf_counter() - start

timed(fast, "tavrine.par")  # warm-up
every, one, reference_times = [], [], []
for _ in range(rounds):
    for _ in range(3):
        every.append(timed(fast, "tavrine.par"))
        one.append(timed(fast, "tavrine.par", 1))
    reference_times.append(timed(reference, "reference.par"))
    for _ in range(3):
        every.append(timed(fast, "tavrine.par"))
        one.append(timed(fast, "tavrine.par", 1))
mean = lambda xs: sum(xs) / len(xs)
e, o, r = mean(every), mean(one), mean(reference_times)
print(f"{name}: all cores {e:.3f} s ({e / locations * 1e6:.2f} us per location), "
      f"one thread {o:.3f} s ({o / locations * 1e6:.2f} us per location), "
      f"reference {r:.3f} s ({min(reference_times):.3f} .. {max(reference_times):.3f})")
print(f"{name}: all cores {r / e:.1f}x the reference, one thread {r / o:.1f}x, "
      f"all cores {o / e:.2f}x one thread")
PY
  cmp "$dir/tavrine.out" "$dir/reference.out" && echo "outputs identical"
}

generate mv3 3 5 101 10 100000
generate mv2 2 8 201 20 50000
generate fine1 1 1 1001 40 20000
generate io 1 1 101 1 5000000
generate io_small 1 1 101 1 500000
generate io1m 1 1 101 1 1000000

compare mv3 100000 3
compare mv2 50000 4
compare fine1 20000 4
bash "$root/bench/integration.sh" "$fast" "$work"

echo "== io (5,000,000 locations, discretization 1)"
io="$work/io"
# Dirty pages of the earlier runs' outputs are written out before every run.
hyperfine --style basic --warmup 1 --runs 5 --prepare sync \
  -n "tavrine all cores" "cd $io && $fast tavrine.par >/dev/null" \
  -n "tavrine one thread" "cd $io && TAVRINE_THREADS=1 $fast tavrine.par >/dev/null" \
  -n mawk "mawk '{ printf \"%14.8g %14.8g\\n\", \$4, \$5 }' $io/est1.dat >$io/mawk.out" \
  -n cp "cp $io/est1.dat $io/copy.dat" --export-json "$io/io.json" | grep -E 'Time|±|faster' || true
/usr/bin/python3 - "$io/io.json" <<'PY'
import json, sys
r = {x['command']: x['mean'] for x in json.load(open(sys.argv[1]))['results']}
every, one = r['tavrine all cores'], r['tavrine one thread']
print(f"io: tavrine all cores {every:.3f} s, one thread {one:.3f} s ({one/every:.2f}x), "
      f"mawk {r['mawk']:.3f} s (all cores take {every/r['mawk']:.2f} of it), "
      f"cp {r['cp']:.3f} s (all cores {every/r['cp']:.1f}x cp, one thread {one/r['cp']:.1f}x cp)")
PY

echo "== peak memory (kB)"
for w in io io_small mv3; do
  kb=$(cd "$work/$w" && /usr/bin/time -f %M "$fast" tavrine.par 2>&1 >/dev/null | tail -1)
  kb1=$(cd "$work/$w" && TAVRINE_THREADS=1 /usr/bin/time -f %M "$fast" tavrine.par 2>&1 >/dev/null | tail -1)
  echo "$w: all cores $kb, one thread $kb1"
done

bash "$root/bench/table_maker.sh" build-bench
bash "$root/bench/block_support.sh" build-bench
bash "$root/bench/long_table.sh" build-bench

echo "== Python: tavrine.back_transform against the library's own time (mv3 shape)"
make -s python >/dev/null
build/venv/bin/python bench/python_bench.py "${PYTHON_BENCH_LOCATIONS:-10000000}"

echo "== R: tavrine::back_transform against the program (one and three variables, exact)"
make -s r >/dev/null
R_LIBS=build/r/library Rscript bench/r_bench.R "$fast" "${R_BENCH_LOCATIONS:-1000000}"
