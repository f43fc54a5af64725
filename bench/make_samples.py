"""Writes a data file of correlated, skewed samples for tavrine-table:
x, y, z, three variables and a declustering weight per line.
Usage: make_samples.py FILE COUNT [SEED]"""
import sys

import numpy as np

path, count = sys.argv[1], int(sys.argv[2])
seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
rng = np.random.default_rng(seed)
g = rng.standard_normal((count, 3))
g[:, 1] = 0.7 * g[:, 0] + 0.71 * g[:, 1]
g[:, 2] = 0.5 * g[:, 0] + 0.3 * g[:, 1] + 0.81 * g[:, 2]
v1 = np.round(np.exp(g[:, 0]), 3)          # grades with ties at 3 decimals
v2 = np.round(10.0 * np.exp(0.5 * g[:, 1]), 2)
v3 = np.round(g[:, 2] * 4.0 + 20.0, 4)
xyz = np.column_stack([rng.uniform(0, 1000, count), rng.uniform(0, 1000, count),
                       rng.uniform(0, 200, count)])
w = np.round(rng.uniform(0.2, 2.0, count), 3)
with open(path, "w") as f:
    f.write("tavrine-table benchmark samples\n7\nx\ny\nz\nv1\nv2\nv3\nweight\n")
    np.savetxt(f, np.column_stack([xyz, v1, v2, v3, w]),
               fmt=["%.2f", "%.2f", "%.2f", "%.3f", "%.2f", "%.4f", "%.3f"])
