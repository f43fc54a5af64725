#!/usr/bin/env bash
# The program against another build of it (an older commit, say), side by
# side on the workloads of run.sh, runs alternating so that a change in the
# machine's speed falls on both alike; one thread and all cores, wall and
# processor time (user + system, which other work on a shared machine
# disturbs less), medians; the outputs must be identical. Then the time per
# discretisation point of the mv3 shape at discretization 200 against 10.
#
#   bash bench/baseline.sh /path/to/other/tavrine [rounds, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
other=$(realpath "$1")
rounds=${2:-10}

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVRINE_BENCH=ON -DTAVRINE_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target tavrine tavrine_workload >/dev/null
fast="$root/build-bench/tavrine"
work="$root/build-bench/workloads"

# name variables class_count quantile_count discretization locations
generate() {
  local dir="$work/$1"
  if [ ! -f "$dir/tavrine.par" ]; then
    "$root/build-bench/bench/tavrine_workload" "$dir" "$2" "$3" "$4" "$5" "$6" 1 >/dev/null
  fi
  sed 's/^tavrine.out/baseline.out/' "$dir/tavrine.par" >"$dir/baseline.par"
}

# name locations points-per-location
compare() {
  echo "== $1 ($2 locations)"
  /usr/bin/python3 - "$work/$1" "$fast" "$other" "$rounds" "$2" "$3" <<'PY'
import os, statistics, subprocess, sys, time
folder, fast, other, rounds, locations, points = sys.argv[1:]
rounds, locations, points = int(rounds), int(locations), int(points)

def run(program, parameters, threads):
    env = dict(os.environ)
    env.pop("TAVRINE_THREADS", None)
    if threads:
        env["TAVRINE_THREADS"] = threads
    start = time.perf_counter()
    child = subprocess.Popen([program, parameters], cwd=folder, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{program} failed")
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime

for threads, label in (("1", "one thread"), ("", "all cores")):
    times = {"this": ([], []), "other": ([], [])}
    sides = [("this", fast, "tavrine.par"), ("other", other, "baseline.par")]
    for side in sides:
        run(side[1], side[2], threads)  # warm-up
    for r in range(rounds):
        for name, program, parameters in sides if r % 2 == 0 else sides[::-1]:
            wall, cpu = run(program, parameters, threads)
            times[name][0].append(wall)
            times[name][1].append(cpu)
    median = {k: (statistics.median(v[0]), statistics.median(v[1])) for k, v in times.items()}
    t, o = median["this"], median["other"]
    print(f"{label}: this {t[0]:.3f} s wall, {t[1]:.3f} s processor "
          f"({t[0] / locations / points * 1e9:.3f} ns per point); other {o[0]:.3f} s wall, "
          f"{o[1]:.3f} s processor; this is {o[0] / t[0]:.2f}x as fast (wall), "
          f"{o[1] / t[1]:.2f}x (processor)")
PY
  cmp "$work/$1/tavrine.out" "$work/$1/baseline.out" && echo "outputs identical"
}

generate mv3 3 5 101 10 100000
generate mv2 2 8 201 20 50000
generate io_small 1 1 101 1 500000
generate io 1 1 101 1 5000000
compare mv3 100000 1000
compare mv2 50000 400
compare io_small 500000 1
compare io 5000000 1

# The same shape at discretization 200: 8,000,000 points per location.
echo "== mv3 shape, time per point at discretization 200 and 10 (this build, one thread)"
generate mv3_d200 3 5 101 200 200
/usr/bin/python3 - "$fast" "$work" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time
fast, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
env = dict(os.environ, TAVRINE_THREADS="1")
def per_point(name, locations, points):
    times = []
    for _ in range(max(rounds // 2, 1)):
        start = time.perf_counter()
        subprocess.run([fast, "tavrine.par"], cwd=os.path.join(work, name), env=env,
                       stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times) / locations / points * 1e9
fine, coarse = per_point("mv3_d200", 200, 200 ** 3), per_point("mv3", 100000, 10 ** 3)
print(f"discretization 200: {fine:.3f} ns per point and location, 10: {coarse:.3f} ns; "
      f"200 takes {fine / coarse:.2f}x the time per point of 10")
PY
