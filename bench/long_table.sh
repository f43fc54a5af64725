#!/usr/bin/env bash
# The exact path on tavrine-table's default table (200,001 values per row)
# against the table of 1001 values from the same 100,000 samples of two
# variables: 100,000 locations, --integration exact alone and with two
# cut-offs and three percentiles, runs alternated, time and peak memory
# side by side, and how far the two tables' results lie apart.
# Usage: bash bench/long_table.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/${1:-build-bench}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRINE_BENCH=ON -DTAVRINE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target tavrine tavrine-table >/dev/null
work="$build/workloads/long_table"
mkdir -p "$work"
cd "$work"
if [ ! -f samples.dat ]; then
  /usr/bin/python3 "$root/bench/make_samples.py" samples.dat 100000
fi
if [ ! -f e2.dat ]; then
  /usr/bin/python3 - <<'PY'
import numpy as np
rng = np.random.default_rng(26)
n = 100_000
for k in (1, 2):
    e = rng.normal(0.0, 0.8, n)
    v = rng.uniform(0.05, 0.6, n)
    with open(f"e{k}.dat", "w") as f:
        f.write("estimates\n2\nestimate\nvariance\n")
        np.savetxt(f, np.column_stack([e, v]), fmt=["%.5f", "%.5f"])
PY
fi
"$build/tavrine-table" --columns v1,v2 -o long.trn samples.dat >/dev/null
"$build/tavrine-table" --columns v1,v2 --quantiles 1001 -o short.trn samples.dat >/dev/null
for table in long short; do
  printf 'p\nSTAR\n2\ne1.dat\n1 2\ne2.dat\n1 2\n%s.trn\n10\n%s.out\n' "$table" "$table" >"$table.par"
done

echo "== the default table (200,001 values per row) against 1001 values, 100,000 locations"
/usr/bin/python3 - "$build/tavrine" <<'PY'
import os, subprocess, sys, time
import numpy as np

program = sys.argv[1]
head = open("long.trn").read(4096).split("\n")
variables, classes, quantiles = int(head[3]), int(head[4]), int(head[5])
rows = 1 + classes + (classes * classes if variables == 3 else 0)
table_mb = rows * quantiles * 4 / 2**20

def run(table, options, threads):
    env = dict(os.environ)
    env.pop("TAVRINE_THREADS", None)
    if threads:
        env["TAVRINE_THREADS"] = str(threads)
    start = time.perf_counter()
    out = subprocess.run(["/usr/bin/time", "-f", "%M", program, *options, f"{table}.par"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True, env=env,
                         text=True)
    return time.perf_counter() - start, int(out.stderr.strip().split("\n")[-1]) / 1024

def results(table):
    lines = open(f"{table}.out").read().split("\n")
    count = int(lines[1].split()[0])
    return np.loadtxt(lines[2 + count:])

exact = ["--integration", "exact"]
columns = exact + ["--cutoffs", "1,10", "--percentiles", "10,50,90"]
for name, options in [("exact alone", exact), ("exact, 2 cut-offs, 3 percentiles", columns)]:
    for threads, label in [(None, "all cores"), (1, "one thread")]:
        run("long", options, threads)  # warm-up
        times = {"long": [], "short": []}
        memory = {"long": 0.0, "short": 0.0}
        for _ in range(5):
            for table in ("short", "long"):
                seconds, mb = run(table, options, threads)
                times[table].append(seconds)
                memory[table] = max(memory[table], mb)
        t_long, t_short = sorted(times["long"])[2], sorted(times["short"])[2]
        allowed = memory["short"] + table_mb + 20
        print(f"{name}, {label}: {t_long:.3f} s against {t_short:.3f} s: {t_long / t_short:.2f}x "
              f"(target at most 1.5x); peak {memory['long']:.1f} MB against {memory['short']:.1f} MB "
              f"(target at most {memory['short']:.1f} + the table's {table_mb:.1f} + 20 = "
              f"{allowed:.1f} MB)")
    long, short = results("long"), results("short")
    scale = np.maximum(np.abs(short), 1e-12)
    print(f"{name}: the two tables' results {np.mean(np.abs(long - short) / scale) * 100:.3f} % "
          f"apart on average")
PY
