"""Tables: read, made from parts, written, pickled; views read only."""
import pickle

import numpy as np
import pytest

import tavrine
from generated import random_table
from program import ROOT

EXAMPLE_TABLE = ROOT / "examples" / "table.trn"


def example_file_values():
    """The example table's counts, limits and values, read as plain text."""
    lines = EXAMPLE_TABLE.read_text().splitlines()
    variables, classes, quantiles = (int(lines[i].split()[0]) for i in (3, 4, 5))
    numbers = np.array([float(line.split()[0]) for line in lines[6:]], dtype=np.float32)
    limits = numbers[:variables * (classes - 1)].reshape(variables, classes - 1)
    rows = numbers[variables * (classes - 1):].reshape(-1, quantiles)
    return (variables, classes, quantiles), limits, rows


def test_read_table_gives_the_files_counts_limits_and_rows():
    table = tavrine.read_table(EXAMPLE_TABLE)
    counts, limits, rows = example_file_values()
    assert table.counts == counts == (3, 5, 51)
    assert len(table.limits) == 2  # variable 3's list is never used
    assert np.array_equal(table.limits[0], limits[0])
    assert np.array_equal(table.limits[1], limits[1])
    assert table.rows.shape == (31, 51) and table.rows.dtype == np.float32
    assert np.array_equal(table.rows, rows)
    assert not table.passthrough


def test_views_are_read_only_and_outlive_their_table():
    table = tavrine.read_table(EXAMPLE_TABLE)
    rows, limits = table.rows, table.limits[0]
    with pytest.raises(ValueError):
        rows[0, 0] = 1.0
    with pytest.raises(ValueError):
        limits[0] = 1.0
    expected = rows.copy()
    del table
    assert np.array_equal(rows, expected)


@pytest.mark.parametrize("variables,passthrough", [(1, False), (2, True), (3, False)])
def test_write_and_pickle_give_the_same_bits(tmp_path, variables, passthrough):
    table = random_table(np.random.default_rng(variables), variables, 4, 13, passthrough)
    table.write(tmp_path / "t.trn", title="written by a test")
    assert (tmp_path / "t.trn").read_text().startswith("written by a test")
    for copy in (tavrine.read_table(tmp_path / "t.trn"), pickle.loads(pickle.dumps(table))):
        assert copy.counts == table.counts
        assert copy.passthrough == table.passthrough
        assert np.array_equal(copy.rows.view(np.uint32), table.rows.view(np.uint32))
        for mine, theirs in zip(copy.limits, table.limits):
            assert np.array_equal(mine.view(np.uint32), theirs.view(np.uint32))


def test_a_table_that_cannot_be_written(tmp_path):
    table = tavrine.read_table(EXAMPLE_TABLE)
    with pytest.raises(tavrine.Error):
        table.write(tmp_path / "no such folder" / "t.trn")
