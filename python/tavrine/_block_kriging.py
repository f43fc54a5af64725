"""Block kriging of the normal scores turned into the block Gaussian value's
estimate and variance under the discrete Gaussian model."""
import warnings

import numpy as np

from . import _core
from ._support import BlockSupport, BlockSupportRecord



def block_gaussian(block, estimates, variances):
    """Block kriging of the normal scores as the block Gaussian value's
    estimate and variance (what ``tavrine --block-kriging`` does).

    A kriging of the normal scores' block average (gstat's ``krige(...,
    block = )``, simple kriging) gives its estimate ȳ and variance σ²_BK.
    Under the discrete Gaussian model Y_v's estimate is ȳ / r and its
    variance 1 - (C - σ²_BK) / r², with r the block table's support
    coefficient and C the block's own mean covariance as the kriging
    computed it, which the block table records when it is made from a
    variogram (``kriging_points``, ``kriging_nugget``). Each value is
    rounded to float32 once, as the program rounds it.

    Parameters
    ----------
    block : BlockSupport or BlockSupportRecord
        The block table's facts (``make_block_table``) or its file's record
        (``read_block_support``).
    estimates, variances : array_like
        ȳ and σ²_BK per location, shape (n,).

    Returns
    -------
    estimates, variances : numpy.ndarray
        float32, for ``local_distribution`` or ``back_transform`` with the
        block table; -999.0 for both where the kriging's values are -999.0,
        or where σ²_BK lies beyond C or leaves a variance below 0 (beyond
        rounding): the kriging's block was not discretized as the table
        says.

    Raises
    ------
    ValueError
        When the block table was not made from a variogram (it records no
        block covariance) or the shapes differ.

    Warns
    -----
    UserWarning
        With the count of locations whose variances could not be converted.

    Examples
    --------
    >>> block = tavrine.make_block_table(table, variogram="0.1 Nug + 0.9 Sph(600)",
    ...                                  block=(40, 40))
    >>> e, v = tavrine.block_gaussian(block, kriged["var1.pred"], kriged["var1.var"])
    >>> frame = tavrine.local_distribution(block.table, e, v, cutoffs=[0.5, 1.0])
    """
    if not isinstance(block, (BlockSupport, BlockSupportRecord)):
        raise ValueError(f"block must be a BlockSupport or a BlockSupportRecord; "
                         f"got {type(block).__name__}")
    if block.kriging_covariance is None:
        raise ValueError("the block table was not made from a variogram: it records no block "
                         "covariance of the kriging to convert with; make it with variogram= "
                         "and block=")
    r, covariance = block.support_coefficient, block.kriging_covariance
    try:
        estimates = np.asarray(estimates, dtype=np.float32)
        variances = np.asarray(variances, dtype=np.float32)
    except (TypeError, ValueError) as error:
        raise ValueError(f"estimates and variances must be numbers ({error})") from None
    if estimates.ndim != 1 or estimates.shape != variances.shape:
        raise ValueError("estimates and variances must have the same shape (n,); got "
                         f"{estimates.shape} and {variances.shape}")
    converted = np.array(estimates, dtype=np.float32, order="C")
    converted_variances = np.array(variances, dtype=np.float32, order="C")
    counted = _core.block_gaussian(r, covariance, converted, converted_variances)
    if counted:
        warnings.warn(f"{counted} locations were rejected (-999.0): their block kriging variance "
                      "lies beyond the block covariance the table records (or leaves a negative "
                      "variance of Y_v); was the kriging's block discretized as the table says "
                      "(kriging_points, kriging_nugget)?", stacklevel=2)
    return converted, converted_variances
