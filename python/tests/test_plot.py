"""The pictures render with Agg and show the table's and the results' data."""
from statistics import NormalDist

import matplotlib
import numpy as np
import pytest

import tavrine
import tavrine.dask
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


def test_results_take_their_names_from_the_dataframes():
    import pandas as pd
    rng = np.random.default_rng(5)
    means = pd.DataFrame(rng.lognormal(size=(50, 2)), columns=["Au", "Cu"])
    variances = pd.DataFrame(rng.uniform(size=(50, 2)), columns=["var Au", "var Cu"])
    coords = pd.DataFrame(rng.uniform(0, 100, size=(50, 2)), columns=["east", "north"])
    figure = tavrine.plot.results(means, variances, coords=coords)
    histogram, scatter, chart = figure.axes[3:6]  # the second variable's row
    assert histogram.get_title() == "Cu" and histogram.get_xlabel() == "Cu"
    assert scatter.get_xlabel() == "mean of Cu" and scatter.get_ylabel() == "variance of Cu"
    assert (chart.get_xlabel(), chart.get_ylabel()) == ("east", "north")
    # Plain arrays: variables by number, names of the data's columns when it has them.
    plain = tavrine.plot.results(means.to_numpy(), variances.to_numpy(),
                                 data=pd.DataFrame(rng.lognormal(size=(9, 2)), columns=["a", "b"]))
    assert plain.axes[0].get_title() == "a"
    assert tavrine.plot.results(means.to_numpy(), variances.to_numpy()).axes[2].get_title() == \
        "variable 2"


def test_results_map_one_level_of_a_block_model_on_a_log_scale():
    rng = np.random.default_rng(6)
    count = 60
    coords = np.column_stack([rng.uniform(0, 100, count), rng.uniform(0, 100, count),
                              np.repeat([5.0, 15.0, 25.0], count // 3)])
    means = rng.lognormal(size=count)
    means[25] = 0.0  # nothing to place on a log scale
    means[26] = -999.0  # rejected
    variances = np.ones(count)
    figure = tavrine.plot.results(means, variances, coords=coords, z=15.0, log=True)
    chart = figure.axes[2]
    shown = (coords[:, 2] == 15.0) & (means > 0.0)
    assert np.array_equal(chart.collections[0].get_offsets(), coords[shown, :2])
    assert np.array_equal(chart.collections[0].get_array(), means[shown])
    assert isinstance(chart.collections[0].norm, matplotlib.colors.LogNorm)
    assert chart.get_title() == "z = 15"
    # The histogram keeps every level.
    assert sum(patch.get_height() > 0 for patch in figure.axes[0].containers[0]) > 0
    with pytest.raises(ValueError, match=r"choose the level to map with z= \(levels: 5, 15, 25\)"):
        tavrine.plot.results(means, variances, coords=coords)
    with pytest.raises(ValueError, match=r"no location at z = 10; the levels are 5, 15, 25"):
        tavrine.plot.results(means, variances, coords=coords, z=10.0)
    with pytest.raises(ValueError, match="z chooses a level of 3-D coords"):
        tavrine.plot.results(means, variances, coords=coords[:, :2], z=5.0)


def test_results_say_what_the_default_integration_misses():
    note = ("The default density weighting underestimates the spread; use the exact "
            "integration (--integration exact).")
    assert [text.get_text() for text in tavrine.plot.results(np.ones(3), np.ones(3)).texts] == \
        [note]
    assert tavrine.plot.results(np.ones(3), np.ones(3), note=False).texts == []
    # Only results of the default integration get it.
    assert [text.get_text() for text in tavrine.plot.results(
        np.ones(3), np.ones(3), integration="density").texts] == [note]
    for other in ("exact", "equal"):
        assert tavrine.plot.results(np.ones(3), np.ones(3), integration=other).texts == []
    with pytest.raises(ValueError, match="integration must be"):
        tavrine.plot.results(np.ones(3), np.ones(3), integration="grid")
    for function in (tavrine.back_transform, tavrine.dask.back_transform, tavrine.plot.results):
        words = " ".join(function.__doc__.split())
        assert ("default density weighting underestimates the spread; use the exact "
                "integration") in words, function.__name__


def test_many_rows_are_told_apart_by_a_colour_bar():
    table = random_table(np.random.default_rng(7), 3, 5, 11)
    figure = tavrine.plot.table(table)
    variable2, variable3 = figure.axes[1], figure.axes[2]
    assert variable2.get_legend() is not None  # 5 rows
    assert variable3.get_legend() is None  # 25 rows
    curves = [line for line in variable3.lines if line.get_linestyle() == "-"]
    colours = {tuple(matplotlib.colors.to_rgba(line.get_color())) for line in curves}
    assert len(curves) == len(colours) == 25
    bars = [ax for ax in figure.axes[3:] if ax.get_ylabel() == "classes of variables 1, 2"]
    assert len(bars) == 1
    labels = [label.get_text() for label in bars[0].get_yticklabels()]
    assert labels[:3] == ["1, 1", "1, 3", "1, 5"]
