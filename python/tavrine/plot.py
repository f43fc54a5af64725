"""Pictures of a transformation table, of back-transformed results, of local
distributions and of grade-tonnage curves.

Each function returns a matplotlib Figure and never shows it: the caller
saves it (``fig.savefig("table.png")``) or shows it.
"""
from statistics import NormalDist

import matplotlib
import numpy as np
import pandas as pd
from matplotlib.cm import ScalarMappable
from matplotlib.colors import BoundaryNorm, LogNorm
from matplotlib.figure import Figure

from ._back_transform import back_transform
from ._core import Table
from . import _grade_tonnage

# Where a row's first and last values are plotted: the back-transform takes
# Gaussian values from -7 to 7, and the first and last values belong to
# probability 0 and 1.
GAUSSIAN_RANGE = 7.0
MISSING_VALUE = -999.0
MOST_LEGEND_ROWS = 10
SPREAD_NOTE = ("The default density weighting underestimates the spread; use the exact "
               "integration (--integration exact).")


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


def _row_colour_bar(figure, ax, colours, variable, classes, rows):
    """A colour bar that names the row of every colour: its classes."""
    norm = BoundaryNorm(np.arange(rows + 1) - 0.5, rows)
    bar = figure.colorbar(ScalarMappable(norm=norm, cmap=colours), ax=ax,
                          ticks=range(0, rows, max(1, rows // MOST_LEGEND_ROWS)))
    if variable == 2:
        bar.set_label("class of variable 1")
        bar.set_ticklabels([str(r + 1) for r in bar.get_ticks().astype(int)])
    else:
        bar.set_label("classes of variables 1, 2")
        bar.set_ticklabels([f"{r // classes + 1}, {r % classes + 1}"
                            for r in bar.get_ticks().astype(int)])


def table(table):
    """The back-transform curves of a table, one panel per variable.

    Each row of the table is drawn twice: its values as points at their
    Gaussian values (value k at the normal quantile of k / (quantiles - 1),
    the first and last at -7 and 7, the ends of the range the back-transform
    takes), and as the curve the back-transform follows through them.
    Variable 1 has one row; variable 2 one per class of variable 1; variable
    3 one per pair of classes of variables 1 and 2. The panel of a variable
    whose class chooses a later variable's row marks its class limits with
    dashed vertical lines. Up to 10 rows are named in a legend; more are
    coloured along a colour scale, whose bar names each colour's classes.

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
        # Up to 10 rows are told apart by a legend; more, by a colour scale.
        many = len(rows) > MOST_LEGEND_ROWS
        colours = matplotlib.colormaps["viridis"].resampled(len(rows)) if many else None
        for number, (row, classes_chosen, label) in enumerate(rows):
            (line,) = ax.plot(gaussian, curve(table, variable, classes_chosen, gaussian),
                              linewidth=1.0, label=label,
                              color=colours(number) if many else None)
            ax.plot(positions, table.rows[row], linestyle="none", marker=".", markersize=3,
                    color=line.get_color())
        if many:
            _row_colour_bar(figure, ax, colours, variable, classes, len(rows))
        if variable < variables:  # its classes choose the next variables' rows
            for limit in table.limits[variable - 1]:
                ax.axvline(limit, color="0.5", linestyle="--", linewidth=0.8)
        ax.set_xlabel(f"Gaussian value of variable {variable}")
        ax.set_ylabel(f"value of variable {variable}")
        title = f"variable {variable}"
        if variable == 1 and table.passthrough:
            title += " (averaged in Gaussian units: pass-through)"
        ax.set_title(title)
        if variable >= 2 and not many:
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


def _names_of(values):
    """The column names of a DataFrame (or the name of a Series), else None."""
    columns = getattr(values, "columns", None)
    if columns is not None:
        return [str(name) for name in columns]
    name = getattr(values, "name", None)
    return [str(name)] if name is not None else None


def computed(means, variances):
    """Rows where every variable has a result (not -999.0, not NaN)."""
    return np.all((means != MISSING_VALUE) & ~np.isnan(means) & ~np.isnan(variances), axis=1)


def _checked_coords(coords, count, z):
    """The coordinates as (n, 2) or (n, 3) floats, and which locations the
    map shows: those at level `z` when there is a third column."""
    coords = np.asarray(coords, dtype=np.float64)
    if coords.ndim != 2 or coords.shape[0] != count or coords.shape[1] not in (2, 3):
        raise ValueError(f"coords must have shape ({count}, 2) or ({count}, 3); "
                         f"got shape {coords.shape}")
    if coords.shape[1] == 2:
        if z is not None:
            raise ValueError("z chooses a level of 3-D coords; these have 2 columns")
        return coords, np.ones(count, dtype=bool)
    levels = np.unique(coords[:, 2])
    if z is None:
        raise ValueError("coords has a third column: choose the level to map with z= "
                         f"(levels: {_some(levels)})")
    at_level = np.isclose(coords[:, 2], z, rtol=0.0, atol=1e-9 * max(1.0, abs(z)))
    if not at_level.any():
        raise ValueError(f"no location at z = {z:g}; the levels are {_some(levels)}")
    return coords, at_level


def _some(levels, most=8):
    text = ", ".join(f"{level:g}" for level in levels[:most])
    return text + (", ..." if len(levels) > most else "")


def results(means, variances, coords=None, data=None, z=None, log=False, note=True,
            integration=None):
    """Pictures of back-transformed results, one row of panels per variable.

    Per variable: the histogram of the means (beside the data's histogram,
    on the same bins, when `data` is given); the means against the
    variances; and, when `coords` is given, a map of the means. Locations
    with -999.0 (rejected) or NaN results are left out. Variables are named
    by the column names of `means` (or of `data`) when they are DataFrames,
    and the map's axes by those of `coords`.

    The default density weighting underestimates the spread; use the exact
    integration (``--integration exact``). The figure says so in a note
    below its panels, unless `note` is False or `integration` says that the
    results come from another integration.

    Parameters
    ----------
    means, variances : array_like or DataFrame
        Results of ``back_transform``, shape (n, k) or (n,).
    coords : array_like or DataFrame, optional
        (n, 2) x and y of the locations, or (n, 3) x, y and z of a 3-D block
        model, of which `z` chooses the level to map.
    data : array_like or DataFrame, optional
        Sample values in the variables' units, shape (m, k) or (m,), for
        comparison (NaN and -999.0 left out).
    z : float, optional
        The level of 3-D `coords` to map: the locations whose third
        coordinate is `z`. Required with 3-D coords, refused with 2-D ones.
    log : bool, optional
        Colour the map on a log scale, for skewed grades (means of 0 or below
        are left off the map).
    note : bool, optional
        Whether to write the note on the default integration below the panels.
    integration : {"density", "equal", "exact"}, optional
        The integration the results come from; the note is written only for
        "density" (the default integration) or when it is not given.

    Returns
    -------
    matplotlib.figure.Figure
        Axes row by row: histogram, means against variances, then the map
        (and its colour bar).

    Raises
    ------
    ValueError
        When the shapes do not match, `z` does not fit `coords`, or
        `integration` is unknown.

    Examples
    --------
    >>> figure = tavrine.plot.results(means, variances, coords=xyz, data=samples, z=105.0,
    ...                               log=True)
    >>> figure.savefig("results.png")
    """
    if integration not in (None, "density", "equal", "exact"):
        raise ValueError(f'integration must be "density", "equal" or "exact"; got {integration!r}')
    note = note and integration in (None, "density")
    names = _names_of(means) or _names_of(data)
    coord_names = _names_of(coords) if coords is not None else None
    means = _as_columns(means, "means")
    variances = _as_columns(variances, "variances")
    if means.shape != variances.shape:
        raise ValueError(f"means and variances must have the same shape; got {means.shape} "
                         f"and {variances.shape}")
    variables = means.shape[1]
    if names is None or len(names) != variables:
        names = [f"variable {k + 1}" for k in range(variables)]
    mapped = None
    if coords is not None:
        coords, mapped = _checked_coords(coords, means.shape[0], z)
    if data is not None:
        data = _as_columns(data, "data")
        if data.shape[1] != variables:
            raise ValueError(f"data must have {variables} column(s); got shape {data.shape}")
    kept = computed(means, variances)
    panels = 3 if coords is not None else 2
    figure = Figure(figsize=(4.5 * panels, 3.8 * variables + (0.4 if note else 0.0)),
                    layout="constrained")
    axes = figure.subplots(variables, panels, squeeze=False)
    for k in range(variables):
        name = names[k]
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
        histogram.set_xlabel(name)
        histogram.set_ylabel("density")
        histogram.set_title(name)
        scatter.scatter(mean, variance, s=4, alpha=0.5)
        scatter.set_xlabel(f"mean of {name}")
        scatter.set_ylabel(f"variance of {name}")
        if coords is not None:
            _map(figure, axes[k, 2], coords, means[:, k], kept & mapped, name, coord_names,
                 z, log)
    if note:
        figure.supxlabel(SPREAD_NOTE, fontsize="small")
    return figure


def _map(figure, ax, coords, mean, shown, name, coord_names, z, log):
    """A map of one variable's means at the locations `shown`."""
    if log:
        shown = shown & (mean > 0.0)
    points = ax.scatter(coords[shown, 0], coords[shown, 1], c=mean[shown], s=6, cmap="viridis",
                        norm=LogNorm() if log else None)
    figure.colorbar(points, ax=ax, label=f"mean of {name}" + (" (log scale)" if log else ""))
    x_name, y_name = (coord_names or ["x", "y"])[:2]
    ax.set_xlabel(x_name)
    ax.set_ylabel(y_name)
    if z is not None:
        z_name = coord_names[2] if coord_names and len(coord_names) > 2 else "z"
        ax.set_title(f"{z_name} = {z:g}")
    ax.set_aspect("equal", adjustable="datalim")


def local_distribution(frame, coords, cutoff=None, variable=1, z=None):
    """Maps of a local distribution: the probability of reaching a cut-off,
    and the width between the 10th and 90th percentiles.

    Parameters
    ----------
    frame : pandas.DataFrame
        What ``tavrine.local_distribution`` returns, with a "Prob: K >= c"
        column and the "P10: j" and "P90: j" columns of `variable`.
    coords : array_like or DataFrame
        (n, 2) x and y of the locations, or (n, 3) x, y and z of a 3-D block
        model, of which `z` chooses the level to map (as in ``results``).
    cutoff : str, optional
        The probability column to map ("Prob: 1 >= 0.5"); the first one
        when not given.
    variable : int, optional
        The variable whose P90 - P10 width is mapped.
    z : float, optional
        The level of 3-D `coords` to map. Required with 3-D coords, refused
        with 2-D ones.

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
    coord_names = _names_of(coords) or ["x", "y"]
    coords, mapped = _checked_coords(coords, len(frame), z)
    names = frame.attrs.get("variable_names") or []
    reached = cutoff[len("Prob: "):]
    number, _, value = reached.partition(" >= ")
    if number.isdigit() and 1 <= int(number) <= len(names):
        reached = f"{names[int(number) - 1]} >= {value}"
    width_of = (names[variable - 1] if 1 <= variable <= len(names) else f"variable {variable}")
    probability = frame[cutoff].to_numpy()
    low = frame[f"P10: {variable}"].to_numpy()
    high = frame[f"P90: {variable}"].to_numpy()
    kept = ((probability != MISSING_VALUE) & (low != MISSING_VALUE) & ~np.isnan(probability)
            & mapped)
    figure = Figure(figsize=(10, 4.2), layout="constrained")
    left, right = figure.subplots(1, 2)
    points = left.scatter(coords[kept, 0], coords[kept, 1], c=probability[kept], s=6,
                          cmap="magma", vmin=0.0, vmax=1.0)
    figure.colorbar(points, ax=left, label=f"P({reached})")
    left.set_title(f"probability: {reached}")
    width = right.scatter(coords[kept, 0], coords[kept, 1], c=(high - low)[kept], s=6,
                          cmap="viridis")
    figure.colorbar(width, ax=right, label=f"P90 - P10 of {width_of}")
    right.set_title(f"uncertainty of {width_of}: P90 - P10")
    level = "" if z is None else f" at {coord_names[2] if len(coord_names) > 2 else 'z'} = {z:g}"
    for ax in (left, right):
        ax.set_title(ax.get_title() + level)
        ax.set_xlabel(coord_names[0])
        ax.set_ylabel(coord_names[1])
        ax.set_aspect("equal", adjustable="datalim")
    return figure


def _grade_tonnage_curve(source, cutoffs, tonnage):
    """The grade-tonnage curve of a table, of local results, or a curve
    itself (the columns cutoff, tonnage, metal, grade)."""
    if isinstance(source, pd.DataFrame):
        if set(_grade_tonnage.CURVE_COLUMNS) <= set(source.columns):
            return source
        return _grade_tonnage.grade_tonnage(source, cutoffs, tonnage=tonnage)
    if cutoffs is None:
        raise ValueError("cutoffs are needed to draw the curves of a table")
    return _grade_tonnage.global_grade_tonnage(source, cutoffs)


def _as_shares(curve):
    """The curve's tonnage as a share of its deposit, when that is known."""
    if curve.attrs.get("tonnage") == "share":
        return curve["tonnage"].to_numpy(), True
    total = curve.attrs.get("total_tonnage")
    if total:
        return curve["tonnage"].to_numpy() / total, True
    return curve["tonnage"].to_numpy(), False


def _with_units(text, units):
    return f"{text} ({units})" if units else text


def grade_tonnage(point=None, block=None, cutoffs=None, tonnage=1.0, name=None, units=None,
                  tonnage_units=None):
    """Grade-tonnage curves: tonnage and mean grade above cut-off.

    Point and block support on one figure when both are given: each may be
    a table (its variable 1 over the whole deposit, as
    ``tavrine.global_grade_tonnage`` gives it), local results (summed as
    ``tavrine.grade_tonnage`` sums them), or such a curve itself.

    Tonnage is drawn as a share of the deposit when any curve is one (a
    table's); the sums of local results are then divided by the tonnage of
    the locations summed. Otherwise it is drawn as summed.

    Parameters
    ----------
    point, block : Table, BlockSupport or pandas.DataFrame, optional
        The point-support and the block-support source; at least one.
    cutoffs : sequence of float, optional
        The cut-offs: needed for a table; for local results, by default
        every cut-off on variable 1 they have.
    tonnage : float, str or array_like, optional
        Each location's tonnage, for local results (as in
        ``tavrine.grade_tonnage``).
    name : str, optional
        The variable's name, for the labels.
    units : str, optional
        The variable's units (the cut-offs' and the grades'), for the labels.
    tonnage_units : str, optional
        The tonnage's units, for summed tonnages.

    Returns
    -------
    matplotlib.figure.Figure
        Two Axes: tonnage against cut-off, then mean grade against cut-off
        (cut-offs of no tonnage left out), one line per support in the
        order point, block.

    Raises
    ------
    ValueError
        When neither source is given, or a table comes without cut-offs.

    Examples
    --------
    >>> block = tavrine.make_block_table(table, support_coefficient=0.8)
    >>> figure = tavrine.plot.grade_tonnage(table, block, cutoffs=np.linspace(0, 10, 41),
    ...                                     name="zinc", units="ppm")
    >>> figure.savefig("grade-tonnage.png")
    """
    sources = [(label, source) for label, source in (("point support", point),
                                                     ("block support", block))
               if source is not None]
    if not sources:
        raise ValueError("give the point or the block support's table or results (or both)")
    curves = [(label, _grade_tonnage_curve(source, cutoffs, tonnage)) for label, source in sources]
    shares = [_as_shares(curve) for _, curve in curves]
    as_share = any(curve.attrs.get("tonnage") == "share" for _, curve in curves) and \
        all(known for _, known in shares)
    figure = Figure(figsize=(10, 4.2), layout="constrained")
    tonnage_axes, grade_axes = figure.subplots(1, 2)
    for (label, curve), (share, _) in zip(curves, shares):
        cut = curve["cutoff"].to_numpy()
        grade = curve["grade"].to_numpy()
        tonnage_axes.plot(cut, share if as_share else curve["tonnage"].to_numpy(), label=label)
        mined = grade != MISSING_VALUE
        grade_axes.plot(cut[mined], grade[mined], label=label)
    variable = name or "variable 1"
    for ax in (tonnage_axes, grade_axes):
        ax.set_xlabel(_with_units(f"cut-off of {variable}", units))
        ax.grid(True, linewidth=0.3)
        ax.legend(fontsize="small")
    tonnage_axes.set_ylabel("share of the deposit above cut-off" if as_share else
                            _with_units("tonnage above cut-off", tonnage_units))
    tonnage_axes.set_title("tonnage above cut-off")
    grade_axes.set_ylabel(_with_units(f"mean grade of {variable} above cut-off", units))
    grade_axes.set_title("mean grade above cut-off")
    return figure
