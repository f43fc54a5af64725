"""The Python door against the library itself, on the same numpy arrays.

    python3 bench/python_bench.py [LOCATIONS] [ROUNDS]

mv3's shape (3 variables, 5 classes, 101 values per row, discretization 10),
LOCATIONS locations (default 10,000,000) of (n, 3) float32 estimates and
variances. Prints, with every core and with one thread: tavrine.back_transform's
wall time, the library's own time on the same arrays (outputs made
beforehand, timed inside the extension), their ratio; then the memory the
call takes beyond its input, from float32 and from float64 input (tracemalloc
peak, the two result arrays counted apart), and the growth of the peak
resident size.
"""
import resource
import sys
import time
import tracemalloc
from statistics import NormalDist

import numpy as np

import tavrine
from tavrine import _core

VARIABLES, CLASSES, QUANTILES, DISCRETIZATION = 3, 5, 101, 10


def mv3_table(rng):
    limits = [NormalDist().inv_cdf(j / CLASSES) for j in range(1, CLASSES)]
    rows = 1 + CLASSES + CLASSES * CLASSES
    gaussian = np.array([NormalDist().inv_cdf(min(max(k / (QUANTILES - 1), 1e-4), 1 - 1e-4))
                         for k in range(QUANTILES)])
    scale = rng.uniform(0.5, 1.5, size=(rows, 1))
    values = np.exp(scale * gaussian[np.newaxis, :] + rng.uniform(-1, 1, size=(rows, 1)))
    return tavrine.Table.from_values(VARIABLES, CLASSES, QUANTILES, limits, limits,
                                     values.astype(np.float32))


def best(seconds, rounds):
    return min(seconds() for _ in range(rounds))


def main():
    locations = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rng = np.random.default_rng(2026)
    table = mv3_table(rng)
    estimates = rng.normal(0.0, 1.0, size=(locations, VARIABLES)).astype(np.float32)
    variances = rng.uniform(0.05, 1.0, size=(locations, VARIABLES)).astype(np.float32)
    input_bytes = estimates.nbytes + variances.nbytes
    print(f"python_bench: {locations} locations of mv3, input {input_bytes / 2**20:.1f} MiB")
    tavrine.back_transform(table, estimates[:1000], variances[:1000], DISCRETIZATION)

    for threads in (None, 1):
        def python_call():
            start = time.perf_counter()
            tavrine.back_transform(table, estimates, variances, DISCRETIZATION, threads=threads)
            return time.perf_counter() - start

        def library_call():
            return _core._library_seconds(table, estimates, variances, DISCRETIZATION, "density",
                                          threads or 0)

        py_seconds, library = [], []
        for _ in range(rounds):  # alternating, so that a change of speed falls on both
            py_seconds.append(python_call())
            library.append(library_call())
        py, lib = min(py_seconds), min(library)
        name = "all cores" if threads is None else "one thread"
        print(f"{name} ({_core.thread_count(threads or 0)} threads): back_transform {py:.3f} s, "
              f"library {lib:.3f} s, ratio {py / lib:.3f} "
              f"({locations / py / 1e6:.2f} M locations/s)")

    result_bytes = input_bytes  # two float32 arrays of the input's shape
    for dtype in (np.float32, np.float64):
        e, v = estimates.astype(dtype), variances.astype(dtype)
        rss_before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        tracemalloc.start()
        result = tavrine.back_transform(table, e, v, DISCRETIZATION)
        _, peak = tracemalloc.get_traced_memory()
        tracemalloc.stop()
        rss_growth = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - rss_before
        del result
        given = e.nbytes + v.nbytes
        extra = peak - result_bytes
        print(f"memory from {np.dtype(dtype).name} input ({given / 2**20:.1f} MiB): peak "
              f"{peak / 2**20:.1f} MiB of which results {result_bytes / 2**20:.1f} MiB; "
              f"beyond the results {extra / 2**20:.2f} MiB = {extra / given:.3f} x the input; "
              f"peak resident size grew {rss_growth / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
