"""back_transform on numpy arrays, pandas objects or anything array-like."""

import numpy as np

from . import _core
from ._arguments import whole_number

WEIGHT_MODES = ("density", "equal")


def _float32(values, name):
    # The one conversion: none at all for float32 input, one copy otherwise.
    try:
        array = np.asarray(values, dtype=np.float32)
    except (TypeError, ValueError) as error:
        raise ValueError(f"{name} must be numbers convertible to float32 ({error})") from None
    if array.ndim not in (1, 2):
        raise ValueError(f"{name} must have shape (n, k) or (n,); got shape {array.shape}")
    if any(stride % array.itemsize for stride in array.strides):
        array = np.ascontiguousarray(array)
    return array


def _checked_shapes(table, estimates, variances):
    variables = table.counts[0]
    if estimates.shape != variances.shape:
        raise ValueError("estimates and variances must have the same shape; got "
                         f"{estimates.shape} and {variances.shape}")
    if estimates.ndim == 1:
        if variables != 1:
            raise ValueError(f"the table is for {variables} variables: estimates and variances "
                             f"must have shape (n, {variables}); got shape {estimates.shape}")
        return estimates[:, np.newaxis], variances[:, np.newaxis]
    if estimates.shape[1] != variables:
        raise ValueError(f"the table is for {variables} variable(s): estimates and variances "
                         f"must have shape (n, {variables}); got shape {estimates.shape}")
    return estimates, variances


def back_transform(table, estimates, variances, discretization, weights="density", threads=None):
    """Back-transform Gaussian estimates and variances through a table.

    Every location is integrated over a grid of points of the standard
    normal distribution (discretization**2 points for one or two variables,
    discretization**3 for three), each point's Gaussian values
    back-transformed through the table's rows, exactly as the tavrine
    program does.

    Parameters
    ----------
    table : Table
        The conditional transformation table.
    estimates, variances : array_like
        Estimates and estimation variances in Gaussian units, shape (n, k)
        with one column per variable of the table, or (n,) for a table of
        one variable. Converted to float32 once (no copy when they are
        float32 already).
    discretization : int
        Points per dimension, 1 or more (10 to 40 is usual).
    weights : {"density", "equal"}, optional
        "density" (the program's default): each point weighted again by the
        normal density. "equal": every point the same weight, the mean and
        variance of the back-transformed values. The default density
        weighting underestimates the spread; use the exact integration
        (``--integration exact``).
    threads : int, optional
        Threads to use; None uses every processor the process may run on.
        The results do not depend on it.

    Returns
    -------
    means, variances : numpy.ndarray
        float32 arrays of the input's shape: the mean and variance of every
        variable in its own units, -999.0 throughout for a location whose
        estimate lies outside [-9, 9] or variance outside [0, 2] in any
        variable.

    Raises
    ------
    ValueError
        When the shapes do not match each other or the table, the
        discretization is below 1, `weights` is unknown or `threads` is
        below 1.

    Examples
    --------
    >>> table = tavrine.read_table("examples/table.trn")
    >>> means, variances = tavrine.back_transform(
    ...     table, [[1.02, 0.5, -0.3]], [[0.78, 0.6, 0.9]], discretization=10)
    """
    if not isinstance(table, _core.Table):
        raise ValueError(f"table must be a tavrine.Table; got {type(table).__name__}")
    discretization = whole_number(discretization, "discretization", "of 1 or more")
    if discretization < 1:
        raise ValueError(f"discretization must be 1 or more; got {discretization}")
    if weights not in WEIGHT_MODES:
        raise ValueError(f'weights must be "density" or "equal"; got {weights!r}')
    if threads is None:
        threads = 0
    else:
        threads = whole_number(threads, "threads", "of 1 or more, or None")
        if threads < 1:
            raise ValueError(f"threads must be 1 or more, or None for every processor; "
                             f"got {threads}")
    estimates = _float32(estimates, "estimates")
    variances = _float32(variances, "variances")
    one_variable = estimates.ndim == 1
    estimates, variances = _checked_shapes(table, estimates, variances)
    means, result_variances = _core.back_transform(table, estimates, variances, discretization,
                                                   weights, threads)
    if one_variable:
        return means[:, 0], result_variances[:, 0]
    return means, result_variances
