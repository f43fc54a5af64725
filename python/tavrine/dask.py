"""back_transform on a Dask DataFrame, on any Dask scheduler.

The computation is independent per location, so each partition is
back-transformed on its own (``map_partitions``). The table enters the task
graph once, as a single task of its own that every partition's task depends
on: a distributed scheduler sends it to each worker once, not once per
partition.

Running on many machines: start a scheduler on one
(``dask scheduler``), a worker on each (``dask worker tcp://HOST:8786``,
with the tavrine package installed), and connect to it with
``distributed.Client("tcp://HOST:8786")`` before calling
``tavrine.dask.back_transform``.

``grade_tonnage`` sums local results partition by partition and adds up
the partitions' sums: only a few numbers per partition leave the workers.
"""
import dask
import numpy as np
import pandas as pd

from . import _back_transform, _core, _grade_tonnage, _local_distribution


def result_columns(variables):
    """The names of the columns added for `variables` variables."""
    names = []
    for k in range(1, variables + 1):
        names += [f"mean_{k}", f"variance_{k}"]
    return names


def _partition(frame, table, estimates, variances, discretization, integration):
    # One thread per partition: Dask runs the partitions side by side.
    means, result_variances = _back_transform.back_transform(
        table, frame[estimates].to_numpy(dtype=np.float32),
        frame[variances].to_numpy(dtype=np.float32), discretization, threads=1,
        integration=integration)
    added = {}
    for k in range(len(estimates)):
        added[f"mean_{k + 1}"] = means[:, k]
        added[f"variance_{k + 1}"] = result_variances[:, k]
    return frame.assign(**added)


def _checked_columns(ddf, table, estimates, variances):
    """The estimate and variance columns as lists, checked against the
    table and the DataFrame, and the table's variable count."""
    if not isinstance(table, _core.Table):
        raise ValueError(f"table must be a tavrine.Table; got {type(table).__name__}")
    estimates = _names(estimates, "estimates")
    variances = _names(variances, "variances")
    variables = table.counts[0]
    if len(estimates) != variables or len(variances) != variables:
        raise ValueError(f"the table is for {variables} variable(s): name {variables} estimate "
                         f"and {variables} variance column(s); got {len(estimates)} and "
                         f"{len(variances)}")
    missing = [name for name in estimates + variances if name not in ddf.columns]
    if missing:
        raise ValueError(f"columns {missing} are not in the DataFrame")
    return estimates, variances, variables


def _names(names, what):
    names = [names] if isinstance(names, str) else list(names)
    if not names:
        raise ValueError(f"{what} must name one column per variable")
    return names


def back_transform(ddf, table, estimates, variances, discretization=None, weights=None,
                   integration=None):
    """Back-transform the columns of a Dask DataFrame, partition by partition.

    Parameters
    ----------
    ddf : dask.dataframe.DataFrame
        The locations, one row each.
    table : Table
        The conditional transformation table.
    estimates, variances : str or sequence of str
        The columns of `ddf` holding each variable's estimate and estimation
        variance in Gaussian units, one per variable of the table.
    discretization : int, optional
        Points per dimension, 1 or more; not used by the exact integration.
    weights : {"density", "equal"}, optional
        As in ``tavrine.back_transform``. The default density weighting
        underestimates the spread; use the exact integration
        (``integration="exact"``).
    integration : {"density", "equal", "exact"}, optional
        As in ``tavrine.back_transform``.

    Returns
    -------
    dask.dataframe.DataFrame
        The columns of `ddf` followed by float32 columns ``mean_1``,
        ``variance_1``, ``mean_2``, ... (one pair per variable), the same
        values as ``tavrine.back_transform`` gives in one process.

    Raises
    ------
    ValueError
        When a column is missing, the column counts do not match the table,
        a result column's name is taken, or an option is bad.

    Examples
    --------
    >>> import dask.dataframe as dd, distributed
    >>> client = distributed.Client("tcp://scheduler:8786")
    >>> ddf = dd.read_parquet("estimates.parquet")
    >>> result = tavrine.dask.back_transform(
    ...     ddf, table, ["e1", "e2"], ["v1", "v2"], discretization=10)
    >>> result.to_parquet("results.parquet")
    """
    estimates, variances, variables = _checked_columns(ddf, table, estimates, variances)
    added = result_columns(variables)
    taken = [name for name in added if name in ddf.columns]
    if taken:
        raise ValueError(f"the DataFrame already has the result columns {taken}")
    # The checks of the in-process call, made once here rather than on a worker.
    integration, discretization = _back_transform.integration_of(integration, weights,
                                                                 discretization)
    meta = ddf._meta.assign(**{name: pd.Series([], dtype=np.float32) for name in added})
    shared_table = dask.delayed(table, pure=True, traverse=False)
    return ddf.map_partitions(_partition, shared_table, estimates, variances, discretization,
                              integration, meta=meta, align_dataframes=False)


def _distribution_partition(frame, table, estimates, variances, cutoffs, percentiles):
    # One thread per partition, as back_transform's partitions.
    added = _local_distribution.local_distribution(
        table, frame[estimates].to_numpy(dtype=np.float32),
        frame[variances].to_numpy(dtype=np.float32), cutoffs=cutoffs, percentiles=percentiles,
        threads=1)
    added.index = frame.index
    return pd.concat([frame, added], axis=1)


def local_distribution(ddf, table, estimates, variances, cutoffs=None, percentiles=None):
    """Cut-off and percentile columns on a Dask DataFrame, partition by partition.

    Parameters
    ----------
    ddf : dask.dataframe.DataFrame
        The locations, one row each.
    table : Table
        The conditional transformation table.
    estimates, variances : str or sequence of str
        The columns of `ddf` holding each variable's estimate and estimation
        variance in Gaussian units, one per variable of the table.
    cutoffs, percentiles : optional
        As in ``tavrine.local_distribution``.

    Returns
    -------
    dask.dataframe.DataFrame
        The columns of `ddf` followed by the float32 columns of
        ``tavrine.local_distribution`` ("Prob: 1 >= 0.5", ...), the same
        values as it gives in one process.

    Raises
    ------
    ValueError
        When a column is missing, the column counts do not match the table,
        a result column's name is taken, or an option is bad.

    Examples
    --------
    >>> result = tavrine.dask.local_distribution(
    ...     ddf, table, ["e1"], ["v1"], cutoffs=[0.5, 1.0], percentiles=[10, 90])
    """
    estimates, variances, variables = _checked_columns(ddf, table, estimates, variances)
    # Names resolved to numbers here: a table sent to the workers keeps no names.
    if isinstance(cutoffs, dict):
        cutoffs = dict(_local_distribution.cutoff_lists(cutoffs, variables, table.names))
    # The checks and the column names of the in-process call, made once here.
    empty = np.zeros((0, variables), np.float32)
    added = _local_distribution.local_distribution(table, empty, empty, cutoffs=cutoffs,
                                                   percentiles=percentiles)
    taken = [name for name in added.columns if name in ddf.columns]
    if taken:
        raise ValueError(f"the DataFrame already has the result columns {taken}")
    meta = ddf._meta.assign(**{name: pd.Series([], dtype=np.float32) for name in added.columns})
    shared_table = dask.delayed(table, pure=True, traverse=False)
    return ddf.map_partitions(_distribution_partition, shared_table, estimates, variances,
                              cutoffs, percentiles, meta=meta, align_dataframes=False)


def _partition_sums(frame, chosen, tonnage):
    tonnes = _grade_tonnage.location_tonnages(frame, tonnage)
    return _grade_tonnage.location_sums(frame, chosen, tonnes)


def grade_tonnage(ddf, cutoffs=None, tonnage=1.0, variable=1):
    """Tonnage, metal and mean grade above cut-offs over the locations of a
    Dask DataFrame (computed).

    As ``tavrine.grade_tonnage``, partition by partition: each partition's
    sums are made where it lies, then added up. The results agree with the
    in-process sums to rounding (the sums are added in another order).

    Parameters
    ----------
    ddf : dask.dataframe.DataFrame
        Local results, as ``tavrine.dask.local_distribution`` adds them.
    cutoffs : float or sequence of float, optional
        As in ``tavrine.grade_tonnage``.
    tonnage : float or str, optional
        Each location's tonnage: one number for all, or a column of `ddf`.
    variable : int, optional
        The variable of the cut-offs and of the grade.

    Returns
    -------
    pandas.DataFrame
        As ``tavrine.grade_tonnage`` returns it.

    Raises
    ------
    ValueError
        As ``tavrine.grade_tonnage``; also for a tonnage that is neither a
        number nor a column.

    Warns
    -----
    UserWarning
        When some locations were rejected (-999.0).

    Examples
    --------
    >>> results = tavrine.dask.local_distribution(ddf, block.table, ["e"], ["v"],
    ...                                           cutoffs=[0.5, 1.0, 2.0])
    >>> tavrine.dask.grade_tonnage(results, tonnage="tonnes")
    """
    chosen = _grade_tonnage.chosen_cutoffs(ddf._meta, cutoffs, variable)
    if isinstance(tonnage, str):
        if tonnage not in ddf.columns:
            raise ValueError(f"tonnage {tonnage!r} is not a column of the results")
    elif isinstance(tonnage, bool) or not isinstance(tonnage, (int, float, np.number)):
        raise ValueError(f"tonnage must be a number or a column of the Dask DataFrame; "
                         f"got {type(tonnage).__name__}")
    else:
        # The checks of a number, made once here rather than on a worker.
        _grade_tonnage.location_tonnages(ddf._meta, tonnage)
    parts = [dask.delayed(_partition_sums, pure=True)(part, chosen, tonnage)
             for part in ddf.to_delayed()]
    sums = dask.compute(*parts)
    return _grade_tonnage.curve_of_sums(chosen, np.sum(sums, axis=0), warning_level=3)
