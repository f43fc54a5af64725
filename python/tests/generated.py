"""Small generated tables and locations, the same on every run."""
from statistics import NormalDist

import numpy as np

import tavrine


def random_table(rng, variables, classes, quantiles, passthrough=False):
    """A table of increasing rows; class limits at normal quantiles."""
    limits = [NormalDist().inv_cdf(j / classes) for j in range(1, classes)]
    limits2 = list(limits)
    if passthrough and limits2:
        limits2[0] -= 0.01
    row_count = 1 + (classes + classes * classes if variables == 3 else
                     classes if variables == 2 else 0)
    starts = rng.uniform(-5.0, 5.0, size=(row_count, 1))
    steps = rng.exponential(1.0, size=(row_count, quantiles - 1))
    rows = np.hstack([starts, starts + np.cumsum(steps, axis=1)]).astype(np.float32)
    return tavrine.Table.from_values(variables, classes, quantiles, limits, limits2, rows)


def random_locations(rng, count, variables):
    """Estimates and variances, in range and out, with the range's edges."""
    estimates = rng.normal(0.0, 2.0, size=(count, variables)).astype(np.float32)
    variances = rng.uniform(0.0, 1.2, size=(count, variables)).astype(np.float32)
    edges = [(-9.0, 0.5), (9.0, 0.5), (-9.0001, 0.5), (9.0001, 0.5), (0.3, 0.0), (0.3, 2.0),
             (0.3, 2.0001), (0.3, -0.0001), (-0.0, -0.0), (7.5, 1.9), (-7.5, 1.9)]
    for i, (estimate, variance) in enumerate(edges[:(count + 2) // 3]):
        estimates[3 * i, i % variables] = estimate
        variances[3 * i, i % variables] = variance
    return estimates, variances
