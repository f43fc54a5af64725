"""Pictures of a transformation table and of back-transformed results.

Each function returns a matplotlib Figure and never shows it: the caller
saves it (``fig.savefig("table.png")``) or shows it.
"""
from statistics import NormalDist

import numpy as np
from matplotlib.figure import Figure

from ._back_transform import back_transform
from ._core import Table

# Where a row's first and last values are plotted: the back-transform takes
# Gaussian values from -7 to 7, and the first and last values belong to
# probability 0 and 1.
GAUSSIAN_RANGE = 7.0
MISSING_VALUE = -999.0


def gaussian_positions(quantiles):
    """The Gaussian value of each of a row's values: value k (from 0) at the
    standard normal quantile of k / (quantiles - 1), the ends at -7 and 7."""
    normal = NormalDist()
    inner = [normal.inv_cdf(k / (quantiles - 1)) for k in range(1, quantiles - 1)]
    return np.array([-GAUSSIAN_RANGE] + inner + [GAUSSIAN_RANGE])


def _rows_of(variable, classes):
    """(row index, classes of the conditioning variables, label) of every
    row that serves `variable`."""
    if variable == 1:
        return [(0, (), None)]
    if variable == 2:
        return [(1 + c, (c,), f"class {c + 1} of variable 1") for c in range(classes)]
    first = 1 + classes
    return [(first + c1 * classes + c2, (c1, c2), f"classes {c1 + 1}, {c2 + 1} of variables 1, 2")
            for c1 in range(classes) for c2 in range(classes)]


def _inside_class(limits, c):
    """A Gaussian value inside class c (from 0) of a limit list."""
    if len(limits) == 0:
        return 0.0
    if c == 0:
        return float(limits[0]) - 1.0
    if c == len(limits):
        return float(limits[-1]) + 1.0
    return (float(limits[c - 1]) + float(limits[c])) / 2.0


def curve(table, variable, classes_chosen, gaussian):
    """What the back-transform gives for variable `variable` at the Gaussian
    values `gaussian`, through the row of the given classes of the variables
    before it: the table's own back-transform (estimate the value, variance
    0, one point)."""
    variables = table.counts[0]
    estimates = np.zeros((len(gaussian), variables), dtype=np.float32)
    for k, c in enumerate(classes_chosen):
        estimates[:, k] = _inside_class(table.limits[k], c)
    estimates[:, variable - 1] = gaussian
    means, _ = back_transform(table, estimates, np.zeros_like(estimates), 1, threads=1)
    return means[:, variable - 1]


def table(table):
    """The back-transform curves of a table, one panel per variable.

    Each row of the table is drawn twice: its values as points at their
    Gaussian values (value k at the normal quantile of k / (quantiles - 1),
    the first and last at -7 and 7, the ends of the range the back-transform
    takes), and as the curve the back-transform follows through them.
    Variable 1 has one row; variable 2 one per class of variable 1; variable
    3 one per pair of classes of variables 1 and 2. The panel of a variable
    whose class chooses a later variable's row marks its class limits with
    dashed vertical lines.

    Parameters
    ----------
    table : Table

    Returns
    -------
    matplotlib.figure.Figure
        One Axes per variable, in variable order; per row, in row order, the
        curve (a solid line) then the points (markers only).

    Examples
    --------
    >>> tavrine.plot.table(tavrine.read_table("table.trn")).savefig("table.png")
    """
    if not isinstance(table, Table):
        raise ValueError(f"table must be a tavrine.Table; got {type(table).__name__}")
    variables, classes, quantiles = table.counts
    positions = gaussian_positions(quantiles)
    gaussian = np.union1d(np.linspace(-GAUSSIAN_RANGE, GAUSSIAN_RANGE, 561),
                          positions).astype(np.float32)
    figure = Figure(figsize=(5.0 * variables, 4.2), layout="constrained")
    axes = figure.subplots(1, variables, squeeze=False)[0]
    for variable, ax in enumerate(axes, start=1):
        rows = _rows_of(variable, classes)
        for row, classes_chosen, label in rows:
            (line,) = ax.plot(gaussian, curve(table, variable, classes_chosen, gaussian),
                              linewidth=1.0, label=label)
            ax.plot(positions, table.rows[row], linestyle="none", marker=".", markersize=3,
                    color=line.get_color())
        if variable < variables:  # its classes choose the next variables' rows
            for limit in table.limits[variable - 1]:
                ax.axvline(limit, color="0.5", linestyle="--", linewidth=0.8)
        ax.set_xlabel(f"Gaussian value of variable {variable}")
        ax.set_ylabel(f"value of variable {variable}")
        title = f"variable {variable}"
        if variable == 1 and table.passthrough:
            title += " (averaged in Gaussian units: pass-through)"
        ax.set_title(title)
        if variable >= 2 and len(rows) <= 10:
            ax.legend(fontsize="small")
        ax.grid(True, linewidth=0.3)
    return figure


def _as_columns(values, name):
    values = np.asarray(values, dtype=np.float64)
    if values.ndim == 1:
        values = values[:, np.newaxis]
    if values.ndim != 2:
        raise ValueError(f"{name} must have shape (n, k) or (n,); got shape {values.shape}")
    return values


def computed(means, variances):
    """Rows where every variable has a result (not -999.0, not NaN)."""
    return np.all((means != MISSING_VALUE) & ~np.isnan(means) & ~np.isnan(variances), axis=1)


def results(means, variances, coords=None, data=None):
    """Pictures of back-transformed results, one row of panels per variable.

    Per variable: the histogram of the means (beside the data's histogram,
    on the same bins, when `data` is given); the means against the
    variances; and, when `coords` is given, a map of the means. Locations
    with -999.0 (rejected) or NaN results are left out.

    Parameters
    ----------
    means, variances : array_like
        Results of ``back_transform``, shape (n, k) or (n,).
    coords : array_like, optional
        (n, 2) x and y of the locations.
    data : array_like, optional
        Sample values in the variables' units, shape (m, k) or (m,), for
        comparison (NaN and -999.0 left out).

    Returns
    -------
    matplotlib.figure.Figure
        Axes row by row: histogram, means against variances, then the map.

    Examples
    --------
    >>> figure = tavrine.plot.results(means, variances, coords=xy, data=samples)
    >>> figure.savefig("results.png")
    """
    means = _as_columns(means, "means")
    variances = _as_columns(variances, "variances")
    if means.shape != variances.shape:
        raise ValueError(f"means and variances must have the same shape; got {means.shape} "
                         f"and {variances.shape}")
    variables = means.shape[1]
    if coords is not None:
        coords = np.asarray(coords, dtype=np.float64)
        if coords.shape != (means.shape[0], 2):
            raise ValueError(f"coords must have shape ({means.shape[0]}, 2); "
                             f"got shape {coords.shape}")
    if data is not None:
        data = _as_columns(data, "data")
        if data.shape[1] != variables:
            raise ValueError(f"data must have {variables} column(s); got shape {data.shape}")
    kept = computed(means, variances)
    panels = 3 if coords is not None else 2
    figure = Figure(figsize=(4.5 * panels, 3.8 * variables), layout="constrained")
    axes = figure.subplots(variables, panels, squeeze=False)
    for k in range(variables):
        mean, variance = means[kept, k], variances[kept, k]
        histogram, scatter = axes[k, 0], axes[k, 1]
        samples = None
        if data is not None:
            column = data[:, k]
            samples = column[~np.isnan(column) & (column != MISSING_VALUE)]
        everything = mean if samples is None else np.concatenate([mean, samples])
        bins = np.histogram_bin_edges(everything, bins=40) if everything.size else 10
        histogram.hist(mean, bins=bins, density=True, alpha=0.6,
                       label="back-transformed means")
        if samples is not None:
            histogram.hist(samples, bins=bins, density=True, alpha=0.6, label="data")
            histogram.legend(fontsize="small")
        histogram.set_xlabel(f"variable {k + 1}")
        histogram.set_ylabel("density")
        scatter.scatter(mean, variance, s=4, alpha=0.5)
        scatter.set_xlabel(f"mean of variable {k + 1}")
        scatter.set_ylabel(f"variance of variable {k + 1}")
        if coords is not None:
            ax = axes[k, 2]
            points = ax.scatter(coords[kept, 0], coords[kept, 1], c=mean, s=6, cmap="viridis")
            figure.colorbar(points, ax=ax, label=f"mean of variable {k + 1}")
            ax.set_xlabel("x")
            ax.set_ylabel("y")
            ax.set_aspect("equal", adjustable="datalim")
    return figure


def local_distribution(frame, coords, cutoff=None, variable=1):
    """Maps of a local distribution: the probability of reaching a cut-off,
    and the width between the 10th and 90th percentiles.

    Parameters
    ----------
    frame : pandas.DataFrame
        What ``tavrine.local_distribution`` returns, with a "Prob: K >= c"
        column and the "P10: j" and "P90: j" columns of `variable`.
    coords : array_like
        (n, 2) x and y of the locations.
    cutoff : str, optional
        The probability column to map ("Prob: 1 >= 0.5"); the first one
        when not given.
    variable : int, optional
        The variable whose P90 - P10 width is mapped.

    Returns
    -------
    matplotlib.figure.Figure
        Two maps side by side; rejected locations (-999.0) are left out.

    Examples
    --------
    >>> frame = tavrine.local_distribution(table, e, v, cutoffs=[1.0], percentiles=[10, 90])
    >>> tavrine.plot.local_distribution(frame, xy).savefig("risk.png")
    """
    probabilities = [name for name in frame.columns if name.startswith("Prob: ")]
    if cutoff is None:
        if not probabilities:
            raise ValueError("the frame has no probability column (\"Prob: K >= c\")")
        cutoff = probabilities[0]
    wanted = [cutoff, f"P10: {variable}", f"P90: {variable}"]
    missing = [name for name in wanted if name not in frame.columns]
    if missing:
        raise ValueError(f"the frame has no columns {missing}")
    coords = np.asarray(coords, dtype=np.float64)
    if coords.shape != (len(frame), 2):
        raise ValueError(f"coords must have shape ({len(frame)}, 2); got shape {coords.shape}")
    probability = frame[cutoff].to_numpy()
    low = frame[f"P10: {variable}"].to_numpy()
    high = frame[f"P90: {variable}"].to_numpy()
    kept = (probability != MISSING_VALUE) & (low != MISSING_VALUE) & ~np.isnan(probability)
    figure = Figure(figsize=(10, 4.2), layout="constrained")
    left, right = figure.subplots(1, 2)
    points = left.scatter(coords[kept, 0], coords[kept, 1], c=probability[kept], s=6,
                          cmap="magma", vmin=0.0, vmax=1.0)
    figure.colorbar(points, ax=left, label=f"P({cutoff[len('Prob: '):]})")
    left.set_title(f"probability: {cutoff[len('Prob: '):]}")
    width = right.scatter(coords[kept, 0], coords[kept, 1], c=(high - low)[kept], s=6,
                          cmap="viridis")
    figure.colorbar(width, ax=right, label=f"P90 - P10 of variable {variable}")
    right.set_title(f"uncertainty of variable {variable}: P90 - P10")
    for ax in (left, right):
        ax.set_xlabel("x")
        ax.set_ylabel("y")
        ax.set_aspect("equal", adjustable="datalim")
    return figure
