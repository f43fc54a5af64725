"""The Dask path gives the in-process values, over several partitions."""
import dask
import dask.dataframe as dd
import distributed
import numpy as np
import pandas as pd
import pytest

import tavrine
import tavrine.dask
from generated import random_locations, random_table

TIMEOUT = 120  # seconds, for starting the cluster and for the result


def locations_frame(variables, count):
    rng = np.random.default_rng(77)
    estimates, variances = random_locations(rng, count, variables)
    frame = pd.DataFrame({"x": np.arange(count, dtype=np.float64)})
    for k in range(variables):
        frame[f"e{k + 1}"] = estimates[:, k]
        frame[f"v{k + 1}"] = variances[:, k]
    return frame, estimates, variances


def expected_frame(frame, table, estimates, variances, integration):
    means, result_variances = tavrine.back_transform(table, estimates, variances, 5,
                                                     integration=integration)
    expected = frame.copy()
    for k in range(estimates.shape[1]):
        expected[f"mean_{k + 1}"] = means[:, k]
        expected[f"variance_{k + 1}"] = result_variances[:, k]
    return expected


def test_local_cluster_of_two_processes_gives_the_in_process_values():
    table = random_table(np.random.default_rng(8), 3, 4, 31)
    frame, estimates, variances = locations_frame(3, 5000)
    ddf = dd.from_pandas(frame, npartitions=5)
    names = dict(estimates=["e1", "e2", "e3"], variances=["v1", "v2", "v3"])
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  timeout=TIMEOUT) as cluster, \
            distributed.Client(cluster, timeout=TIMEOUT) as client:
        for integration in ("density", "equal", "exact"):
            result = tavrine.dask.back_transform(ddf, table, discretization=5,
                                                 integration=integration, **names)
            computed = client.compute(result).result(timeout=TIMEOUT)
            expected = expected_frame(frame, table, estimates, variances, integration)
            pd.testing.assert_frame_equal(computed, expected, check_exact=True)


def test_threads_scheduler_and_the_result_columns():
    table = random_table(np.random.default_rng(9), 2, 3, 21)
    frame, estimates, variances = locations_frame(2, 3000)
    result = tavrine.dask.back_transform(dd.from_pandas(frame, npartitions=4), table,
                                         ["e1", "e2"], ["v1", "v2"], 5)
    assert list(result.columns) == list(frame.columns) + ["mean_1", "variance_1", "mean_2",
                                                          "variance_2"]
    assert all(result.dtypes[name] == np.float32 for name in ["mean_1", "variance_2"])
    computed = result.compute(scheduler="threads")
    pd.testing.assert_frame_equal(computed,
                                  expected_frame(frame, table, estimates, variances, "density"),
                                  check_exact=True)


def test_nan_and_infinities_reject_only_their_own_rows():
    table = random_table(np.random.default_rng(10), 3, 4, 21)
    frame, estimates, variances = locations_frame(3, 400)
    poisoned = []
    clean = expected_frame(frame, table, estimates, variances, "density")
    for k in range(3):
        for column in ("e", "v"):
            for value in (np.nan, np.inf, -np.inf):
                row = 5 + 11 * len(poisoned)
                frame.loc[row, f"{column}{k + 1}"] = value
                poisoned.append(row)
    computed = tavrine.dask.back_transform(dd.from_pandas(frame, npartitions=3), table,
                                           ["e1", "e2", "e3"], ["v1", "v2", "v3"], 5
                                           ).compute(scheduler="threads")
    added = tavrine.dask.result_columns(3)
    assert np.all(computed.loc[poisoned, added].to_numpy() == -999.0)
    pd.testing.assert_frame_equal(computed[added].drop(index=poisoned),
                                  clean[added].drop(index=poisoned), check_exact=True)


def count_tables(value):
    if isinstance(value, tavrine.Table):
        return 1
    if isinstance(value, (tuple, list)):
        return sum(count_tables(item) for item in value)
    if isinstance(value, dict):
        return sum(count_tables(item) for item in value.values())
    return 0


@pytest.mark.parametrize("partitions", [1, 8])
def test_the_table_is_in_the_graph_once_whatever_the_partitions(partitions):
    table = random_table(np.random.default_rng(10), 1, 1, 11)
    frame, _, _ = locations_frame(1, 800)
    result = tavrine.dask.back_transform(dd.from_pandas(frame, npartitions=partitions), table,
                                         "e1", "v1", 3)
    graph = dict(result.__dask_graph__())
    assert sum(count_tables(task) for task in graph.values()) == 1


# (what, arguments, words of the message)
BAD_CALLS = [
    ("missing column", dict(estimates="e9", variances="v1"), "columns ['e9'] are not in"),
    ("too many columns", dict(estimates=["e1", "v1"], variances=["v1", "e1"]),
     "the table is for 1 variable(s)"),
    ("discretization 0", dict(discretization=0), "discretization must be 1 or more"),
    ("unknown weights", dict(weights="flat"), "weights must be"),
    ("unknown integration", dict(integration="grid"), "integration must be"),
]


@pytest.mark.parametrize("what,arguments,message", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_calls(what, arguments, message):
    table = random_table(np.random.default_rng(10), 1, 1, 11)
    frame, _, _ = locations_frame(1, 10)
    call = dict(estimates="e1", variances="v1", discretization=3)
    call.update(arguments)
    with pytest.raises(ValueError) as raised:
        tavrine.dask.back_transform(dd.from_pandas(frame, npartitions=2), table, **call)
    assert message in str(raised.value)


def test_result_columns_already_there():
    table = random_table(np.random.default_rng(10), 1, 1, 11)
    frame, _, _ = locations_frame(1, 10)
    frame["mean_1"] = 0.0
    with pytest.raises(ValueError, match=r"already has the result columns \['mean_1'\]"):
        tavrine.dask.back_transform(dd.from_pandas(frame, npartitions=2), table, "e1", "v1", 3)


def test_dask_is_the_imported_package_not_this_module():
    assert tavrine.dask.dask is dask
