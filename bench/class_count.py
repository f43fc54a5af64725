"""How the class count of a table moves the mean of variable 2 above a
cut-off on variable 1, against the samples' own: for a location with
estimate 0 and variance 1 in Gaussian units (the whole distribution), the
exact E[Z2 | Z1 >= c] of tables of 2 to 40 classes made from COUNT samples,
against the true mean of Z2 where Z1 >= c (from 2,000,000 further samples
of the same law), for c the true percentiles 51, 53, ..., 97 of Z1
(cut-offs that fall on a class limit have no bias, so many are taken).
The error is the classes' bias plus the noise of rows made from fewer
samples; each figure is averaged over 4 draws of the COUNT samples. Prints
one line per data set and class count: the samples in the thinnest class
of variable 1, and the mean and largest relative error over the cut-offs.
Usage: class_count.py [COUNT ...]  (default 300 1000 3000 10000 100000)"""
import sys

import numpy as np

import tavrine

CLASSES = (2, 3, 5, 8, 10, 15, 20, 30, 40)
SHAPES = {
    # (name, correlation of the Gaussian values, how variable 2 is made)
    "lognormal r=0.7": (0.7, lambda g: np.exp(0.8 * g)),
    "lognormal r=0.9": (0.9, lambda g: np.exp(1.2 * g)),
    "skewed r=0.5": (0.5, lambda g: np.exp(1.5 * g)),
}


def samples(count, correlation, second, seed):
    rng = np.random.default_rng(seed)
    g = rng.standard_normal((count, 2))
    g[:, 1] = correlation * g[:, 0] + np.sqrt(1.0 - correlation ** 2) * g[:, 1]
    first = np.round(np.exp(g[:, 0]), 3)
    return np.column_stack([first, np.round(second(g[:, 1]), 4)]).astype(np.float32)


def main():
    counts = [int(a) for a in sys.argv[1:]] or [300, 1000, 3000, 10000, 100000]
    print("data set, samples, classes, thinnest class, mean and largest |model / truth - 1|")
    draws = 4
    for name, (correlation, second) in SHAPES.items():
        truth = samples(2_000_000, correlation, second, seed=12345)
        cuts = [float(np.quantile(truth[:, 0], q)) for q in np.arange(0.51, 0.98, 0.02)]
        wanted = np.array([float(truth[truth[:, 0] >= c, 1].mean()) for c in cuts])
        for count in counts:
            for classes in CLASSES:
                errors, thinnest = [], count
                for draw in range(draws):
                    data = samples(count, correlation, second, seed=1000 * draw + count)
                    table, scores = tavrine.make_table(data, classes=classes, quantiles=1001)
                    limits = table.limits[0] if classes > 1 else np.array([])
                    by_class = np.bincount(np.searchsorted(limits, scores[:, 0].astype(np.float32),
                                                           side="left"), minlength=classes)
                    thinnest = min(thinnest, int(by_class.min()))
                    frame = tavrine.local_distribution(table, np.zeros((1, 2)), np.ones((1, 2)),
                                                       cutoffs={1: cuts})
                    # Per cut-off: its probability, then the means of variables 1 and 2.
                    got = np.array([float(frame.iloc[0, 3 * i + 2]) for i in range(len(cuts))])
                    errors.append(np.abs(got / wanted - 1.0))
                errors = np.array(errors)
                print(f"{name}, {count}, {classes}, {thinnest}, {errors.mean():.3f}, "
                      f"{errors.max(axis=1).mean():.3f}", flush=True)


if __name__ == "__main__":
    main()
