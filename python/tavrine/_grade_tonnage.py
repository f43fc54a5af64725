"""Tonnage, metal and mean grade above cut-offs: over the deposit from a
table alone, and per location and summed from local results."""
import numbers
import re
import warnings

import numpy as np
import pandas as pd

from . import _core
from ._support import BlockSupport

MISSING_VALUE = -999.0
# Below this probability the program leaves the mean above at -999.0.
SMALLEST_PROBABILITY = 1e-9
CURVE_COLUMNS = ["cutoff", "tonnage", "metal", "grade"]
# "Prob: K >= c" and "Mean: j | K >= c", with or without the program's
# "TAVRINE " before them (its output file's names, read back).
PROBABILITY = re.compile(r"^(?:TAVRINE )?Prob: (\d+) >= (\S+)$")
MEAN = re.compile(r"^(?:TAVRINE )?Mean: (\d+) \| (\d+) >= (\S+)$")


def table_of(table):
    """The Table of a Table or of a BlockSupport."""
    if isinstance(table, BlockSupport):
        return table.table
    if not isinstance(table, _core.Table):
        raise ValueError(f"table must be a tavrine.Table (or a BlockSupport); "
                         f"got {type(table).__name__}")
    return table


def cutoff_values(cutoffs):
    """Cut-offs as a list of finite floats, at least one."""
    if isinstance(cutoffs, numbers.Real):
        cutoffs = [cutoffs]
    try:
        values = [float(c) for c in np.asarray(cutoffs, dtype=np.float64).ravel()]
    except (TypeError, ValueError):
        raise ValueError(f"cutoffs must be numbers; got {cutoffs!r}") from None
    if not values:
        raise ValueError("cutoffs are an empty list")
    if not all(np.isfinite(values)):
        raise ValueError(f"cutoffs must be finite numbers; got {cutoffs!r}")
    return values


def global_grade_tonnage(table, cutoffs):
    """Tonnage, metal and mean grade above cut-offs over the whole deposit.

    From the table alone, for variable 1 (row 1 as the exact integration
    reads it, Y standard normal), exact: at point support for a point
    table, at block support for a block table (``make_block_table``).

    Parameters
    ----------
    table : Table or BlockSupport
        The table (its variable 1).
    cutoffs : float or sequence of float
        The cut-offs.

    Returns
    -------
    pandas.DataFrame
        One row per cut-off, float64 columns ``cutoff``, ``tonnage`` (the
        share of the deposit at or above the cut-off, P(Z >= c)),
        ``metal`` (E[Z 1{Z >= c}], per unit of the deposit's tonnage) and
        ``grade`` (metal / tonnage; -999.0 when the tonnage is 0).
        ``attrs["tonnage"]`` is "share".

    Raises
    ------
    ValueError
        When a cut-off is not a finite number, there is none, or the
        table's variable 1 is passed through.

    Examples
    --------
    >>> tavrine.global_grade_tonnage(tavrine.read_table("table.trn"), [0.5, 1, 2])
    """
    table = table_of(table)
    columns = _core.global_grade_tonnage(table, cutoff_values(cutoffs))
    curve = pd.DataFrame(dict(zip(CURVE_COLUMNS, columns)))
    curve.attrs["tonnage"] = "share"
    return curve


def _found_cutoffs(results):
    """{(variable, cut-off text): probability column} of the results."""
    found = {}
    for name in results.columns:
        match = PROBABILITY.match(str(name))
        if match:
            found[(int(match.group(1)), match.group(2))] = name
    return found


def _mean_column(results, of, variable, text):
    for name in results.columns:
        match = MEAN.match(str(name))
        if match and (int(match.group(1)), int(match.group(2)), match.group(3)) == \
                (of, variable, text):
            return name
    raise ValueError(f'the results have no mean column "Mean: {of} | {variable} >= {text}"')


def _chosen_cutoffs(results, cutoffs, variable):
    """[(cut-off, probability column, mean column)] in the order asked for
    (every cut-off of `variable` the results have, when None)."""
    found = {text: name for (k, text), name in _found_cutoffs(results).items()
             if k == variable}
    if not found:
        raise ValueError(f'the results have no probability column "Prob: {variable} >= c": '
                         "give what tavrine.local_distribution returns with cut-offs on "
                         f"variable {variable}")
    by_value = {np.float32(float(text)): text for text in found}
    if cutoffs is None:
        texts = list(found)
    else:
        texts = []
        for c in cutoff_values(cutoffs):
            text = by_value.get(np.float32(c))
            if text is None:
                raise ValueError(f"the results have no column for the cut-off {c:g} on variable "
                                 f"{variable}; they have {', '.join(found)}")
            texts.append(text)
    return [(float(text), found[text], _mean_column(results, variable, variable, text))
            for text in texts]


def location_tonnages(results, tonnage):
    """Each location's tonnage as float64, checked: a number, a column of the
    results or n numbers."""
    count = len(results)
    if isinstance(tonnage, str):
        if tonnage not in results.columns:
            raise ValueError(f"tonnage {tonnage!r} is not a column of the results")
        tonnage = results[tonnage]
    try:
        values = np.asarray(tonnage, dtype=np.float64)
    except (TypeError, ValueError):
        raise ValueError(f"tonnage must be a number, a column name or n numbers; "
                         f"got {tonnage!r}") from None
    if values.ndim == 0:
        values = np.full(count, float(values))
    if values.shape != (count,):
        raise ValueError(f"tonnage must hold one value per location, shape ({count},); "
                         f"got shape {values.shape}")
    if not np.all(np.isfinite(values) & (values >= 0.0)):
        raise ValueError("tonnage must be finite numbers of 0 or more")
    return values


def _checked_results(results):
    if not isinstance(results, pd.DataFrame):
        raise ValueError(f"results must be the DataFrame of tavrine.local_distribution; "
                         f"got {type(results).__name__}")


def _metal(probability, mean, tonnage, where):
    """Tonnage and metal per location above one cut-off; NaN where rejected.
    A mean left at -999.0 because the probability is below 1e-9 is no metal."""
    rejected = probability == MISSING_VALUE
    if np.isnan(probability).any() or np.isnan(mean).any():
        raise ValueError(f"the results hold NaN in {where}")
    unset = (mean == MISSING_VALUE) & ~rejected
    if np.any(unset & (probability >= SMALLEST_PROBABILITY)):
        raise ValueError(f"{where}: a mean of -999.0 where the probability is 1e-9 or more: "
                         "these are not the results of tavrine.local_distribution")
    tons = np.where(rejected, np.nan, tonnage * probability)
    metal = np.where(rejected, np.nan, np.where(unset, 0.0, tons * mean))
    return tons, metal


def local_metal(results, tonnage=1.0):
    """Metal above each cut-off per location: Q = tonnage x P x M.

    P is a location's probability of reaching the cut-off ("Prob: K >=
    c"), M its mean above ("Mean: j | K >= c"): one metal column per mean
    column of the results, for every variable j.

    Parameters
    ----------
    results : pandas.DataFrame
        What ``tavrine.local_distribution`` returns (or the program's output
        file read with ``read_geoeas``: the names may start "TAVRINE ").
    tonnage : float, str or array_like, optional
        Each location's tonnage: one number for all, a column of `results`,
        or n numbers; 1 gives the metal as a share of the location.

    Returns
    -------
    pandas.DataFrame
        float64 columns "Metal: j | K >= c", on the index of `results`;
        -999.0 for a rejected location, 0 where the mean above is -999.0
        because the probability is below 1e-9.

    Raises
    ------
    ValueError
        When the results have no mean columns, hold NaN, or the tonnage is
        negative, not finite or of the wrong length.

    Examples
    --------
    >>> frame = tavrine.local_distribution(table, e, v, cutoffs=[0.5, 1.0])
    >>> tavrine.local_metal(frame, tonnage=2600.0)
    """
    _checked_results(results)
    tonnes = location_tonnages(results, tonnage)
    probabilities = _found_cutoffs(results)
    metals = {}
    for name in results.columns:
        match = MEAN.match(str(name))
        if not match:
            continue
        key = (int(match.group(2)), match.group(3))
        if key not in probabilities:
            raise ValueError(f'the results have no probability column for "{name}"')
        probability = results[probabilities[key]].to_numpy(dtype=np.float64)
        _, metal = _metal(probability, results[name].to_numpy(dtype=np.float64), tonnes, name)
        metals[f"Metal: {match.group(1)} | {key[0]} >= {key[1]}"] = np.where(
            np.isnan(metal), MISSING_VALUE, metal)
    if not metals:
        raise ValueError('the results have no mean column "Mean: j | K >= c": give what '
                         "tavrine.local_distribution returns with cut-offs")
    return pd.DataFrame(metals, index=results.index)


def grade_tonnage(results, cutoffs=None, tonnage=1.0, variable=1):
    """Tonnage, metal and mean grade above cut-offs, summed over locations.

    Per location the local results give the probability P of reaching a
    cut-off and the mean M above it; its tonnage above is t P and its
    metal t P M, t its tonnage. Over the deposit: T = sum t P, Q = sum
    t P M and the mean grade M = Q / T. With a block table's results the
    sums are at block support (the selective mining unit's), with a point
    table's at the samples' support.

    Parameters
    ----------
    results : pandas.DataFrame
        What ``tavrine.local_distribution`` returns, with cut-offs on
        `variable` (or the program's output file read with ``read_geoeas``).
    cutoffs : float or sequence of float, optional
        The cut-offs, each one the results have a column for; by default
        every cut-off on `variable` they have, in their order.
    tonnage : float, str or array_like, optional
        Each location's tonnage: one number for all, a column of `results`,
        or n numbers. With 1 the tonnage is a number of locations.
    variable : int, optional
        The variable of the cut-offs and of the grade.

    Returns
    -------
    pandas.DataFrame
        One row per cut-off, float64 columns ``cutoff``, ``tonnage``,
        ``metal`` and ``grade`` (-999.0 when the tonnage is 0).
        ``attrs["total_tonnage"]`` is the tonnage of the locations summed,
        ``attrs["rejected"]`` the count of rejected locations.

    Raises
    ------
    ValueError
        When a cut-off has no column, the results hold NaN or a mean of
        -999.0 beside a probability of 1e-9 or more, or the tonnage is
        negative, not finite or of the wrong length.

    Warns
    -----
    UserWarning
        When some locations were rejected (-999.0): they count nowhere,
        neither in the sums nor in the total tonnage.

    Examples
    --------
    >>> frame = tavrine.local_distribution(block.table, e, v, cutoffs=[0.5, 1, 2])
    >>> tavrine.grade_tonnage(frame, tonnage=10 * 10 * 5 * 2.7)
    """
    _checked_results(results)
    tonnes = location_tonnages(results, tonnage)
    chosen = chosen_cutoffs(results, cutoffs, variable)
    sums = location_sums(results, chosen, tonnes)
    return curve_of_sums(chosen, sums, warning_level=3)


def chosen_cutoffs(results, cutoffs, variable):
    """[(cut-off, probability column, mean column)] of the results' columns
    (a DataFrame or its empty likeness), `variable` checked."""
    if isinstance(variable, bool) or not isinstance(variable, numbers.Integral) or variable < 1:
        raise ValueError(f"variable must be a whole number of 1 or more; got {variable!r}")
    return _chosen_cutoffs(results, cutoffs, int(variable))


def location_sums(results, chosen, tonnes):
    """Over the locations of `results`: the tonnage and the metal above each
    chosen cut-off, the tonnage of the locations counted, the rejected
    locations and all locations, as one float64 array."""
    tonnage_above, metal_above = [], []
    rejected = np.zeros(len(results), dtype=bool)
    for _, probability_name, mean_name in chosen:
        probability = results[probability_name].to_numpy(dtype=np.float64)
        mean = results[mean_name].to_numpy(dtype=np.float64)
        tons, metal = _metal(probability, mean, tonnes, f'"{mean_name}"')
        rejected |= np.isnan(tons)
        tonnage_above.append(np.nansum(tons))
        metal_above.append(np.nansum(metal))
    counts = [tonnes[~rejected].sum(), rejected.sum(), len(results)]
    return np.array(tonnage_above + metal_above + counts, dtype=np.float64)


def curve_of_sums(chosen, sums, warning_level=2):
    """The grade-tonnage curve of location_sums' sums (added up over parts
    of the locations, as they may be), warning of rejected locations."""
    count = len(chosen)
    tonnage_above, metal_above = sums[:count], sums[count:2 * count]
    total, rejected, locations = sums[2 * count:]
    grade = np.divide(metal_above, tonnage_above, out=np.full(count, MISSING_VALUE),
                      where=tonnage_above > 0.0)
    curve = pd.DataFrame({"cutoff": [cutoff for cutoff, _, _ in chosen],
                          "tonnage": tonnage_above, "metal": metal_above, "grade": grade},
                         dtype=np.float64)
    curve.attrs["total_tonnage"] = float(total)
    curve.attrs["rejected"] = int(rejected)
    if rejected:
        warnings.warn(f"{int(rejected)} of {int(locations)} locations were rejected "
                      "(-999.0): they count nowhere in the tonnage, metal and grade",
                      stacklevel=warning_level)
    return curve
