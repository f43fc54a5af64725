"""local_distribution: probabilities and means above cut-offs, percentiles."""
import numbers

import numpy as np
import pandas as pd

from . import _core
from ._back_transform import _checked_shapes, _float32, thread_argument

PREFIX = "TAVRINE "


def cutoff_lists(cutoffs, variables, names=()):
    """[(variable, [numbers])] from a list (variable 1) or a dict {K: list},
    K a variable's number or one of the table's `names`."""
    if cutoffs is None:
        return []
    if isinstance(cutoffs, dict):
        items = list(cutoffs.items())
    else:
        items = [(1, cutoffs)]
    lists = []
    for variable, values in items:
        if isinstance(variable, str):
            if variable not in names[:variables]:
                known = ", ".join(repr(name) for name in names[:variables])
                raise ValueError(f"cut-offs on {variable!r}: the table names "
                                 + (f"its variables {known}" if known else
                                    "no variables (a table made by tavrine-table names them)"))
            variable = list(names).index(variable) + 1
        if isinstance(variable, bool) or not isinstance(variable, numbers.Integral):
            raise ValueError(f"cut-off variables must be whole numbers; got {variable!r}")
        if not 1 <= variable <= variables:
            raise ValueError(f"cut-offs on variable {variable}: the table has {variables} "
                             f"variable(s)")
        values = _numbers(values, f"the cut-offs of variable {variable}")
        lists.append((int(variable), values))
    return lists


def _numbers(values, what):
    if isinstance(values, numbers.Real):
        values = [values]
    try:
        array = np.asarray(values, dtype=np.float32).ravel()
    except (TypeError, ValueError):
        raise ValueError(f"{what} must be numbers; got {values!r}") from None
    if array.size == 0:
        raise ValueError(f"{what} are an empty list")
    return [float(x) for x in array]


def local_distribution(table, estimates, variances, cutoffs=None, percentiles=None, threads=None):
    """Probabilities and means above cut-offs, and percentiles, per location.

    From the same model as ``back_transform(..., integration="exact")``:
    for a cut-off c on variable K, the probability P(Z(K) >= c) and, for
    every variable j, the mean above it E[Z(j) | Z(K) >= c] (-999.0 when
    the probability is below 1e-9); for a percentile p, every variable's
    smallest value q with P(Z(j) <= q) >= p / 100. Tonnage above a cut-off
    is the probability (times the block's tonnage), metal the probability
    times the mean above.

    Parameters
    ----------
    table : Table
        The conditional transformation table.
    estimates, variances : array_like
        Estimates and estimation variances in Gaussian units, shape (n, k)
        or (n,) for a table of one variable.
    cutoffs : list of float or dict of int or str to list of float, optional
        Cut-offs on variable 1, or {K: cut-offs on variable K}, K a number
        or one of the names the table records (``table.names``).
    percentiles : list of float, optional
        Percentiles strictly between 0 and 100.
    threads : int, optional
        Threads to use; None uses every processor. The results do not
        depend on it.

    Returns
    -------
    pandas.DataFrame
        One row per location, with the index of `estimates` when it is a
        pandas DataFrame or Series (else 0 .. n-1), float32 columns named as the program's output
        file names them without "TAVRINE ": "Prob: K >= c", "Mean: j | K >=
        c" for each cut-off, then "P<p>: j" for each percentile; -999.0
        throughout for a rejected location. ``attrs["variable_names"]``
        holds the table's names of the variables (empty when it has none).

    Raises
    ------
    ValueError
        When the shapes do not fit the table, pandas estimates and variances
        have different indexes, a cut-off names a variable the
        table lacks, a list is empty or holds something that is not a
        number, or a percentile lies outside (0, 100).

    Examples
    --------
    >>> frame = tavrine.local_distribution(table, estimates, variances,
    ...                                    cutoffs=[0.5, 1, 2], percentiles=[10, 50, 90])
    >>> frame["Prob: 1 >= 1"]
    """
    if not isinstance(table, _core.Table):
        raise ValueError(f"table must be a tavrine.Table; got {type(table).__name__}")
    variables = table.counts[0]
    lists = cutoff_lists(cutoffs, variables, table.names)
    chosen = [] if percentiles is None else _numbers(percentiles, "the percentiles")
    for p in chosen:
        if not 0.0 < p < 100.0:
            raise ValueError(f"percentiles must lie strictly between 0 and 100; got {p:g}")
    threads = thread_argument(threads)
    estimates_given, variances_given = estimates, variances
    estimates = _float32(estimates, "estimates")
    variances = _float32(variances, "variances")
    estimates, variances = _checked_shapes(table, estimates, variances)
    index = _index_of(estimates_given, variances_given)
    names, values = _core.local_distribution(table, estimates, variances, lists, chosen, threads)
    frame = pd.DataFrame({name[len(PREFIX):]: values[:, i] for i, name in enumerate(names)},
                         index=index)
    # The pictures name the variables by these.
    frame.attrs["variable_names"] = list(table.names)
    return frame


def _index_of(estimates, variances):
    """The index of the pandas input (pandas' convention: results line up
    with the rows they come from, also after a filter); None for arrays."""
    indexes = [values.index for values in (estimates, variances)
               if isinstance(values, (pd.DataFrame, pd.Series))]
    if len(indexes) == 2 and not indexes[0].equals(indexes[1]):
        raise ValueError("estimates and variances have different indexes: give them for the same "
                         "rows in the same order")
    return indexes[0] if indexes else None
