"""make_table: from sample data to a transformation table and normal scores."""

import numpy as np
import pandas as pd

from . import _core
from ._arguments import whole_number


def _variables(data, columns):
    if isinstance(data, pd.DataFrame):
        if columns is None:
            raise ValueError("columns must name 1 to 3 columns of the DataFrame")
        columns = [columns] if isinstance(columns, str) else list(columns)
        missing = [name for name in columns if name not in data.columns]
        if missing:
            raise ValueError(f"columns {missing} are not in the DataFrame "
                             f"(it has {list(data.columns)})")
        if not 1 <= len(columns) <= 3:
            raise ValueError(f"data must have 1 to 3 variables: columns must name 1 to 3 "
                             f"columns; got {len(columns)}")
        # Each column taken as float32 (as the program reads the values),
        # one variable per row.
        variables = np.empty((len(columns), len(data)), dtype=np.float32)
        for k, name in enumerate(columns):
            variables[k] = np.asarray(data[name], dtype=np.float32)
        return variables
    if columns is not None:
        raise ValueError("columns is for a DataFrame; give an (n, k) array alone")
    values = np.asarray(data, dtype=np.float32)
    if values.ndim == 1:
        values = values[:, np.newaxis]
    if values.ndim != 2 or not 1 <= values.shape[1] <= 3:
        raise ValueError(f"data must have 1 to 3 variables, shape (n, k); got shape {values.shape}")
    return np.ascontiguousarray(values.T)


def _weights(data, weights, count):
    if weights is None:
        return None
    if isinstance(weights, str):
        if not isinstance(data, pd.DataFrame) or weights not in data.columns:
            raise ValueError(f"weights {weights!r} is not a column of the data")
        weights = data[weights]
    weights = np.ascontiguousarray(weights, dtype=np.float32)
    if weights.shape != (count,):
        raise ValueError(f"weights must hold one value per sample, shape ({count},); "
                         f"got shape {weights.shape}")
    return weights


def _count(value, name, least):
    number = whole_number(value, name)
    if number < least:
        raise ValueError(f"{name} must be {least} or more; got {number}")
    return number


def _tail(model, name, curved):
    """A tail model as ("linear", bound) or (curved, bound, omega), checked,
    as (shape, bound, omega)."""
    if model is None:
        return None
    model = tuple(model)
    if model and model[0] == "linear" and len(model) == 2:
        return ("linear", float(model[1]), 1.0)
    if model and model[0] == curved and len(model) == 3:
        return (curved, float(model[1]), float(model[2]))
    raise ValueError(f'{name} must be ("linear", bound) or ("{curved}", bound, omega); '
                     f"got {model!r}")


def make_table(data, columns=None, weights=None, classes=None, quantiles=None, min_class=20,
               trim=(-998.0, 1e21), tails=None, lower_tail=None, upper_tail=None):
    """Make a conditional transformation table and the samples' normal scores.

    The operation of the ``tavrine-table`` program: the same table, bit for
    bit, and the same scores, on the same (32-bit) values.

    Parameters
    ----------
    data : pandas.DataFrame or array_like
        The samples: a DataFrame with `columns` naming 1 to 3 of its columns
        (variables 1, 2, 3), or an (n, k) array, k from 1 to 3. Taken as
        float32, as the program reads them.
    columns : str or sequence of str, optional
        The DataFrame's columns of the variables.
    weights : str or array_like, optional
        Declustering weights: a column of the DataFrame or n values. By
        default every sample weighs 1.
    classes : int, optional
        Classes of a conditioning variable's Gaussian value (1 or more). By
        default about 80 used samples per class of variable 1, from 5 to 20
        (for three variables about 80 per pair of classes, from 5 to 10):
        fewer classes bias a variable's mean above a cut-off on another.
    quantiles : int, optional
        Values per row (2 or more). By default two per used sample, at
        least 1001 and at most 200001: fewer let a skewed variable's last
        step, straight up to the largest sample, add to the mean and
        variance (101 values for 3000 lognormal samples of sigma 1 give a
        variance three times the data's).
    min_class : int, optional
        Fewest samples for a class to have a row of its own (1 or more);
        a thinner class falls back to a larger set.
    trim : (float, float), optional
        A value is used only when trim[0] < value < trim[1].
    tails : (float, float), optional
        The row values at probability 0 and 1, reached by straight lines; by
        default the smallest and largest sample.
    lower_tail, upper_tail : tuple, optional
        Tail models instead of `tails` (``--lower-tail``, ``--upper-tail``):
        ``("linear", zmin)`` or ``("power", zmin, omega)`` below the
        smallest value, ``("linear", zmax)`` or ``("hyperbolic", zmax,
        omega)`` above the largest, as docs/tavrine-table.md defines them.

    Returns
    -------
    table : Table
    scores : numpy.ndarray
        (n, k) float64 normal scores, -999.0 for samples not used.

    Raises
    ------
    ValueError
        When the data or an option cannot make a table; the message says
        what was expected.
    NotImplementedError
        When this build of the library has no table maker.

    Examples
    --------
    >>> table, scores = tavrine.make_table(samples, columns=["gold", "copper"])
    """
    values = _variables(data, columns)
    weight_values = _weights(data, weights, values.shape[1])
    classes = 0 if classes is None else _count(classes, "classes", 1)
    quantiles = 0 if quantiles is None else _count(quantiles, "quantiles", 2)
    min_class = _count(min_class, "min_class", 1)
    low, high = (float(limit) for limit in trim)
    if tails is not None:
        tails = tuple(float(value) for value in tails)
        if len(tails) != 2:
            raise ValueError(f"tails must be (ZMIN, ZMAX); got {tails!r}")
    if not _core.has_table_maker:
        raise NotImplementedError("this build of the tavrine library has no table maker")
    lower_tail = _tail(lower_tail, "lower_tail", "power")
    upper_tail = _tail(upper_tail, "upper_tail", "hyperbolic")
    return _core.make_table(values, weight_values, classes, quantiles, min_class, low, high,
                            tails, lower_tail, upper_tail)
