"""From sample data to back-transformed block values, with tavrine.

    python3 workflow.py [OUTPUT_FOLDER]

1. Synthetic drillhole samples of a skewed grade and a correlated by-product.
2. tavrine.make_table: the conditional transformation table and every
   sample's normal scores.
3. Gaussian estimates and estimation variances on a grid. The kriging step
   is NOT done here: a simple stand-in (inverse-distance weighting of the
   normal scores, a variance that grows with the distance to the nearest
   sample) takes its place. Use your kriging program for real work.
4. tavrine.back_transform: means and variances in the variables' own units.
5. tavrine.plot: table.png and results.png in OUTPUT_FOLDER (default: here).
"""
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import tavrine  # noqa: E402
import tavrine.plot  # noqa: E402

FIELD = 1000.0  # metres, the square the samples and the grid cover


def gaussian_field(rng, x, y, waves=60, wavelength=250.0):
    """A smooth standard Gaussian field: a sum of random plane waves."""
    angles = rng.uniform(0.0, 2.0 * np.pi, waves)
    lengths = wavelength * rng.uniform(0.5, 2.0, waves)
    phases = rng.uniform(0.0, 2.0 * np.pi, waves)
    total = np.zeros_like(x)
    for angle, length, phase in zip(angles, lengths, phases):
        total += np.cos(2 * np.pi * (x * np.cos(angle) + y * np.sin(angle)) / length + phase)
    return total * np.sqrt(2.0 / waves)


def sample_data(rng, count=1500):
    x, y = rng.uniform(0.0, FIELD, count), rng.uniform(0.0, FIELD, count)
    gaussian_grade = gaussian_field(rng, x, y)
    gaussian_copper = 0.8 * gaussian_grade + 0.6 * gaussian_field(rng, x, y)
    return pd.DataFrame({
        "x": x, "y": y,
        "grade": np.round(np.exp(0.9 * gaussian_grade + 0.5), 3),  # g/t, lognormal
        "copper": np.round(0.4 + 0.25 * np.exp(0.5 * gaussian_copper), 3),  # percent
    })


def stand_in_for_kriging(samples, scores, nodes, neighbours=12, spacing=40.0):
    """Inverse-distance estimates of the normal scores at the nodes, and a
    variance from 0 at a sample to 1 far from every sample. Not kriging."""
    offsets = nodes[:, None, :] - samples[None, :, :]
    distances = np.sqrt((offsets ** 2).sum(axis=2))
    nearest = np.argsort(distances, axis=1)[:, :neighbours]
    near = np.take_along_axis(distances, nearest, axis=1)
    weights = 1.0 / np.maximum(near, 1e-6) ** 2
    weights /= weights.sum(axis=1, keepdims=True)
    estimates = np.einsum("nj,njk->nk", weights, scores[nearest])
    variance = 1.0 - np.exp(-near[:, :1] / spacing)
    return estimates, np.repeat(variance, scores.shape[1], axis=1)


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(2026)
    samples = sample_data(rng)

    table, scores = tavrine.make_table(samples, columns=["grade", "copper"], classes=5)
    used = np.all(scores != -999.0, axis=1)
    print(f"table {table.counts} from {used.sum()} samples")

    axis = np.arange(10.0, FIELD, 20.0)
    nodes = np.array([(x, y) for y in axis for x in axis])
    estimates, variances = stand_in_for_kriging(
        samples.loc[used, ["x", "y"]].to_numpy(), scores[used], nodes)

    means, result_variances = tavrine.back_transform(table, estimates, variances,
                                                     discretization=10)
    print(f"{len(nodes)} blocks; mean grade {means[:, 0].mean():.3f} g/t, "
          f"mean copper {means[:, 1].mean():.3f} %")

    tavrine.plot.table(table).savefig(folder / "table.png", dpi=80)
    tavrine.plot.results(means, result_variances, coords=nodes,
                         data=samples.loc[used, ["grade", "copper"]].to_numpy()
                         ).savefig(folder / "results.png", dpi=80)
    # What the mine plan needs: the chance of reaching 2 g/t, the grade above
    # it, and the 80 % interval of every block.
    frame = tavrine.local_distribution(table, estimates, variances, cutoffs=[2.0],
                                       percentiles=[10, 90])
    print(f"blocks likely (> 50 %) to reach 2 g/t: {(frame['Prob: 1 >= 2'] > 0.5).sum()}")
    tavrine.plot.local_distribution(frame, nodes).savefig(folder / "local_distribution.png",
                                                           dpi=80)
    print(f"pictures in {folder}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
