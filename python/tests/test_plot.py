"""The pictures render with Agg and show the table's and the results' data."""
from statistics import NormalDist

import numpy as np
import pytest

import tavrine
import tavrine.plot
from generated import random_table


def test_table_curves_are_the_rows_at_their_gaussian_values(tmp_path):
    table = random_table(np.random.default_rng(3), 3, 3, 11)
    figure = tavrine.plot.table(table)
    axes = figure.axes
    assert len(axes) == 3
    normal = NormalDist()
    positions = [-7.0] + [normal.inv_cdf(k / 10) for k in range(1, 10)] + [7.0]
    rows_per_variable = {0: [0], 1: [1, 2, 3], 2: list(range(4, 13))}
    for variable, rows in rows_per_variable.items():
        curves = [line for line in axes[variable].lines if line.get_linestyle() == "-"]
        points = [line for line in axes[variable].lines if line.get_marker() == "."]
        assert len(curves) == len(points) == len(rows)
        for curve, point, row in zip(curves, points, rows):
            x, y = point.get_xdata(), point.get_ydata()
            assert np.allclose(x, positions, rtol=0, atol=1e-12)
            assert np.array_equal(np.asarray(y, dtype=np.float32), table.rows[row])
            # The curve is the back-transform itself: through the row's points.
            curve_x, curve_y = curve.get_xdata(), curve.get_ydata()
            at_points = np.searchsorted(curve_x, np.float32(positions))
            assert np.array_equal(curve_x[at_points], np.float32(positions))
            assert np.allclose(curve_y[at_points], table.rows[row], rtol=1e-4, atol=1e-4)
            assert curve.get_color() == point.get_color()
    for variable in (0, 1):  # the class limits of the conditioning variables
        marks = [line.get_xdata()[0] for line in axes[variable].lines
                 if line.get_linestyle() == "--"]
        assert np.array_equal(np.asarray(marks, dtype=np.float32), table.limits[variable])
    assert axes[0].get_xlabel() == "Gaussian value of variable 1"
    assert axes[2].get_ylabel() == "value of variable 3"
    figure.savefig(tmp_path / "table.png")
    assert (tmp_path / "table.png").stat().st_size > 1000


def test_results_show_the_means_variances_data_and_map(tmp_path):
    rng = np.random.default_rng(4)
    means = rng.lognormal(size=(200, 2)).astype(np.float32)
    variances = rng.uniform(size=(200, 2)).astype(np.float32)
    means[7] = variances[7] = -999.0  # a rejected location is not drawn
    coords = rng.uniform(0, 100, size=(200, 2))
    data = rng.lognormal(size=(500, 2))
    figure = tavrine.plot.results(means, variances, coords=coords, data=data)
    axes = figure.axes
    kept = np.ones(200, dtype=bool)
    kept[7] = False
    for k in range(2):
        histogram, scatter, chart = axes[3 * k], axes[3 * k + 1], axes[3 * k + 2]
        bins = np.histogram_bin_edges(np.concatenate([means[kept, k], data[:, k]]), bins=40)
        heights = [patch.get_height() for patch in histogram.containers[0]]
        assert np.allclose(heights, np.histogram(means[kept, k], bins=bins, density=True)[0])
        data_heights = [patch.get_height() for patch in histogram.containers[1]]
        assert np.allclose(data_heights, np.histogram(data[:, k], bins=bins, density=True)[0])
        assert np.array_equal(scatter.collections[0].get_offsets(),
                              np.stack([means[kept, k], variances[kept, k]], axis=1))
        assert np.array_equal(chart.collections[0].get_offsets(), coords[kept])
        assert np.array_equal(chart.collections[0].get_array(), means[kept, k])
    figure.savefig(tmp_path / "results.png")


def test_results_without_coordinates_or_data_have_two_panels_per_variable():
    figure = tavrine.plot.results(np.arange(5.0), np.ones(5))
    assert len(figure.axes) == 2
    with pytest.raises(ValueError, match="coords must have shape"):
        tavrine.plot.results(np.arange(5.0), np.ones(5), coords=np.zeros((4, 2)))
