#!/usr/bin/env bash
# The exact integration against the default grid on the same workloads, one
# thread, runs alternated so that a drift in the machine's speed falls on
# both alike. Usage: bash bench/integration.sh PROGRAM WORKLOADS-FOLDER
# (the folders mv3, mv2 and fine1 that bench/run.sh generates).
set -euo pipefail
program=$1
work=$2

echo "== exact integration against the default grid (one thread)"
/usr/bin/python3 - "$program" "$work" <<'PY'
import os, subprocess, sys, time
program, work = sys.argv[1:]
# workload, locations, the target: exact at most this many times the grid
workloads = [("mv3", 100000, 3.0), ("mv2", 50000, 3.0), ("fine1", 20000, 1.0)]

def timed(folder, options):
    env = dict(os.environ, TAVRINE_THREADS="1")
    start = time.perf_counter()
    subprocess.run([program, *options, "tavrine.par"], cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL,
                   check=True, env=env)
    return time.perf_counter() - start

def medians(base, more):
    """Median times of two runs, each a (folder, options) pair, after a
    warm-up of the second: five of each, alternated."""
    timed(*more)  # warm-up
    times = ([], [])
    for _ in range(5):
        times[0].append(timed(*base))
        times[1].append(timed(*more))
    return sorted(times[0])[2], sorted(times[1])[2]

def compare(name, locations, slower, faster, target, what):
    folder = os.path.join(work, name)
    b, m = medians((folder, slower), (folder, faster))
    goal = f"target at most {target:g}x" if target else "no target"
    print(f"{name}: {what}: {m:.3f} s against {b:.3f} s: {m / b:.2f}x ({goal})")

for name, locations, target in workloads:
    folder = os.path.join(work, name)
    g, e = medians((folder, []), (folder, ["--integration", "exact"]))
    print(f"{name}: grid {g:.3f} s ({g / locations * 1e6:.2f} us per location), exact {e:.3f} s "
          f"({e / locations * 1e6:.2f} us per location): exact {e / g:.2f}x the grid "
          f"(target at most {target:g}x)")

print("== cut-offs and percentiles (one thread)")
exact = ["--integration", "exact"]
compare("mv3", 100000, exact, exact + ["--cutoffs", "0.5,1,2,4", "--percentiles", "10,50,90"], 2.5,
        "exact with 4 cut-offs and 3 percentiles, against exact alone")
# Against the plain run: the columns' own formatting alone costs more than
# that run, so this is shown, not held to a target.
compare("io1m", 1000000, [], ["--cutoffs", "0.5,1,2,4,8", "--percentiles", "10,50,90"], None,
        "5 cut-offs and 3 percentiles, against none")
# The same columns need the exact moments whatever gives the means: against
# the exact mode alone, what the columns themselves cost.
compare("io1m", 1000000, exact, exact + ["--cutoffs", "0.5,1,2,4,8", "--percentiles", "10,50,90"],
        3.0, "exact with 5 cut-offs and 3 percentiles, against exact alone")

# Rows that rise and fall: mv3's table with every row of variable 3 made
# to turn (each value times 1 plus up to 5 % of seeded noise), its first
# 2,000 locations, against the same locations with the table as it is.
import random
def turned_folder(name, locations):
    source, folder = os.path.join(work, "mv3"), os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    lines = open(os.path.join(source, "table.trn")).read().split("\n")
    variables, classes, quantiles = int(lines[3]), int(lines[4]), int(lines[5])
    first = 6 + variables * (classes - 1) + (1 + classes) * quantiles
    noise = random.Random(3)
    for i in range(first, first + classes * classes * quantiles):
        lines[i] = repr(float(lines[i]) * (1 + 0.05 * noise.random()))
    open(os.path.join(folder, "table.trn"), "w").write("\n".join(lines))
    for k in (1, 2, 3):
        with open(os.path.join(source, f"est{k}.dat")) as whole:
            title, count = next(whole), next(whole)  # then the column names
            head = [title, count] + [next(whole) for _ in range(int(count.split()[0]) + locations)]
        open(os.path.join(folder, f"est{k}.dat"), "w").writelines(head)
    text = open(os.path.join(source, "tavrine.par")).read()
    open(os.path.join(folder, "tavrine.par"), "w").write(text)
    return folder

print("== percentiles of rows that rise and fall (one thread)")
turned = turned_folder("mv3-turning", 2000)
# The same locations with mv3's own table.
straight = os.path.join(work, "mv3-straight")
os.makedirs(straight, exist_ok=True)
for entry, source in [("est1.dat", turned), ("est2.dat", turned), ("est3.dat", turned),
                      ("tavrine.par", turned), ("table.trn", os.path.join(work, "mv3"))]:
    with open(os.path.join(source, entry)) as f, open(os.path.join(straight, entry), "w") as g:
        g.write(f.read())
options = ["--integration", "exact", "--percentiles", "10,50,90"]
m, t = medians((straight, options), (turned, options))
print(f"mv3, 2,000 locations, 3 percentiles: rows that turn {t:.3f} s, the same rows as they are "
      f"{m:.3f} s: {t / m:.1f}x")
PY
