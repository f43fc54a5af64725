"""How many values per row a table needs to give back the data's mean and
variance: lognormal samples of several sizes and spreads, a one-variable
table made from them with each quantile count, and the mean and variance of
the distribution the table's row stands for, against the samples' own.

The row's distribution is that of the back-transform of a standard normal
value (estimate 0, variance 1): the row's values interpolated linearly in
probability, so its moments are exact sums over the row's segments. They
are checked against tavrine.back_transform itself (equal weights, a fine
grid) for one case. The last column is the limit of ever more values per
row: what the method itself gives (samples at the midpoints of their
probability steps, linear in between, held beyond the smallest and largest).

    build/venv/bin/python bench/quantile_count.py
"""
import numpy as np

import tavrine

SIZES = (200, 3000, 100000)
SIGMAS = (0.5, 1.0, 1.5)
SEEDS = range(5)
# A quantile count for a number of used samples, by name.
RULES = {
    "101": lambda n: 101,
    "1001": lambda n: 1001,
    "one per sample, up to 1001": lambda n: min(n, 1001),
    "two per sample, from 1001": lambda n: max(2 * n + 1, 1001),
    "limit (20 per sample)": lambda n: 20 * n + 1,
}


def row_moments(row):
    """Mean and variance of the values of a row interpolated linearly between
    equally spaced probabilities from 0 to 1."""
    a, b = row[:-1].astype(np.float64), row[1:].astype(np.float64)
    segments = len(row) - 1
    mean = np.sum((a + b) / 2.0) / segments
    square = np.sum((a * a + a * b + b * b) / 3.0) / segments
    return mean, square - mean * mean


def table_errors(values, quantiles):
    """Relative errors of the row's mean and variance against the data's."""
    table, _ = tavrine.make_table(values, classes=1, quantiles=quantiles)
    mean, variance = row_moments(table.rows[0])
    data = values.astype(np.float32).astype(np.float64)
    return mean / data.mean() - 1.0, variance / data.var() - 1.0


def check_against_back_transform():
    values = np.random.default_rng(0).lognormal(0.0, 1.0, 3000)
    table, _ = tavrine.make_table(values, classes=1, quantiles=1001)
    mean, variance = row_moments(table.rows[0])
    means, variances = tavrine.back_transform(table, [0.0], [1.0], 4000, weights="equal")
    print(f"check: row moments {mean:.6g} {variance:.6g}; back_transform, equal weights, "
          f"discretization 4000: {means[0]:.6g} {variances[0]:.6g}")


def worst(size, sigma, rule):
    """The largest relative errors (mean, variance) over the seeds, signed."""
    errors = []
    for seed in SEEDS:
        values = np.random.default_rng(1000 * seed + size).lognormal(0.0, sigma, size)
        errors.append(table_errors(values, rule(size)))
    return tuple(max((e[i] for e in errors), key=abs) for i in (0, 1))


def main():
    check_against_back_transform()
    print(f"largest error of the mean / of the variance over {len(SEEDS)} samples, in %")
    print("| samples | sigma | " + " | ".join(RULES) + " |")
    print("|---|---|" + "---|" * len(RULES))
    for size in SIZES:
        for sigma in SIGMAS:
            cells = []
            for rule in RULES.values():
                mean, variance = worst(size, sigma, rule)
                cells.append(f"{100 * mean:+.2f} / {100 * variance:+.1f}")
            print(f"| {size:,} | {sigma} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
