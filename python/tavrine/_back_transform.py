"""back_transform on numpy arrays, pandas objects or anything array-like."""

import numpy as np

from . import _core
from ._arguments import whole_number

WEIGHT_MODES = ("density", "equal")
INTEGRATIONS = ("density", "equal", "exact")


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


def integration_of(integration, weights, discretization):
    """The integration that `integration` and `weights` choose together, and
    the discretization handed to the library (unused by "exact")."""
    if weights is not None and weights not in WEIGHT_MODES:
        raise ValueError(f'weights must be "density" or "equal"; got {weights!r}')
    if integration is None:
        integration = weights or "density"
    elif integration not in INTEGRATIONS:
        raise ValueError(f'integration must be "density", "equal" or "exact"; got {integration!r}')
    elif weights is not None and weights != integration:
        raise ValueError(f'weights={weights!r} and integration={integration!r} disagree: '
                         'give integration only')
    if discretization is None:
        if integration != "exact":
            raise ValueError(f'the {integration} integration needs a discretization (points per '
                             'dimension, 1 or more)')
        return integration, 1
    discretization = whole_number(discretization, "discretization", "of 1 or more")
    if discretization < 1:
        raise ValueError(f"discretization must be 1 or more; got {discretization}")
    return integration, discretization


def thread_argument(threads):
    """The library's thread count: 0 for None (every processor)."""
    if threads is None:
        return 0
    threads = whole_number(threads, "threads", "of 1 or more, or None")
    if threads < 1:
        raise ValueError(f"threads must be 1 or more, or None for every processor; got {threads}")
    return threads


def back_transform(table, estimates, variances, discretization=None, weights=None, threads=None,
                   integration=None):
    """Back-transform Gaussian estimates and variances through a table.

    By default every location is integrated over a grid of points of the
    standard normal distribution (discretization**2 points for one or two
    variables, discretization**3 for three), each point's Gaussian values
    back-transformed through the table's rows, exactly as the tavrine
    program does. ``integration="exact"`` computes the conditional mean and
    variance themselves, without a grid.

    Parameters
    ----------
    table : Table
        The conditional transformation table.
    estimates, variances : array_like
        Estimates and estimation variances in Gaussian units, shape (n, k)
        with one column per variable of the table, or (n,) for a table of
        one variable. Converted to float32 once (no copy when they are
        float32 already).
    discretization : int, optional
        Points per dimension, 1 or more (10 to 40 is usual); needed by the
        grid integrations, not used by "exact".
    weights : {"density", "equal"}, optional
        The grid's point weights, the same as ``integration`` (kept for
        earlier callers). The default density weighting underestimates the
        spread; use the exact integration (``integration="exact"``).
    threads : int, optional
        Threads to use; None uses every processor the process may run on.
        The results do not depend on it.
    integration : {"density", "equal", "exact"}, optional
        "density" (the program's default): each grid point weighted again by
        the normal density, which underestimates the spread. "equal": every
        point the same weight, the mean and variance of the back-transformed
        values. "exact": the conditional mean and variance without a grid,
        to within 1e-6 of the range of each variable's table rows.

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
        discretization is below 1 (or missing for a grid integration),
        `weights` or `integration` is unknown or they disagree, or `threads`
        is below 1.

    Examples
    --------
    >>> table = tavrine.read_table("examples/table.trn")
    >>> means, variances = tavrine.back_transform(
    ...     table, [[1.02, 0.5, -0.3]], [[0.78, 0.6, 0.9]], integration="exact")
    """
    if not isinstance(table, _core.Table):
        raise ValueError(f"table must be a tavrine.Table; got {type(table).__name__}")
    integration, discretization = integration_of(integration, weights, discretization)
    threads = thread_argument(threads)
    estimates = _float32(estimates, "estimates")
    variances = _float32(variances, "variances")
    one_variable = estimates.ndim == 1
    estimates, variances = _checked_shapes(table, estimates, variances)
    means, result_variances = _core.back_transform(table, estimates, variances, discretization,
                                                   integration, threads)
    if one_variable:
        return means[:, 0], result_variances[:, 0]
    return means, result_variances
