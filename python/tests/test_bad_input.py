"""Every misuse is a ValueError whose message says what was expected."""
import numpy as np
import pytest

import tavrine
from program import ROOT

TABLE = ROOT / "examples" / "table.trn"
GOOD = np.zeros((4, 3), dtype=np.float32)

# (what, arguments to back_transform besides the table, words the message holds)
BAD_CALLS = [
    ("too few variables", dict(estimates=np.zeros((4, 2)), variances=np.zeros((4, 2))),
     "must have shape (n, 3); got shape (4, 2)"),
    ("too many variables", dict(estimates=np.zeros((4, 4)), variances=np.zeros((4, 4))),
     "must have shape (n, 3); got shape (4, 4)"),
    ("shapes differ", dict(estimates=GOOD, variances=np.zeros((5, 3))),
     "same shape; got (4, 3) and (5, 3)"),
    ("one dimension for three variables", dict(estimates=np.zeros(4), variances=np.zeros(4)),
     "must have shape (n, 3); got shape (4,)"),
    ("three dimensions", dict(estimates=np.zeros((4, 3, 1)), variances=np.zeros((4, 3, 1))),
     "must have shape (n, k) or (n,); got shape (4, 3, 1)"),
    ("not numbers", dict(estimates=[["a", "b", "c"]], variances=[[0, 0, 0]]),
     "estimates must be numbers convertible to float32"),
    ("discretization 0", dict(discretization=0), "discretization must be 1 or more; got 0"),
    ("discretization -3", dict(discretization=-3), "discretization must be 1 or more; got -3"),
    ("discretization 2.5", dict(discretization=2.5),
     "discretization must be a whole number of 1 or more; got 2.5"),
    ("unknown weights", dict(weights="uniform"),
     "weights must be \"density\" or \"equal\"; got 'uniform'"),
    ("unknown integration", dict(integration="grid"),
     "integration must be \"density\", \"equal\" or \"exact\"; got 'grid'"),
    ("weights and integration disagree", dict(weights="equal", integration="exact"),
     "weights='equal' and integration='exact' disagree"),
    ("no discretization for the grid", dict(discretization=None),
     "the density integration needs a discretization"),
    ("threads 0", dict(threads=0), "threads must be 1 or more, or None"),
    ("threads 1.5", dict(threads=1.5), "threads must be a whole number"),
]


@pytest.mark.parametrize("what,arguments,message", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_back_transform_calls(what, arguments, message):
    call = dict(estimates=GOOD, variances=GOOD, discretization=10)
    call.update(arguments)
    with pytest.raises(ValueError) as raised:
        tavrine.back_transform(tavrine.read_table(TABLE), **call)
    assert message in str(raised.value)


def test_a_table_that_is_not_a_table():
    with pytest.raises(ValueError, match="table must be a tavrine.Table; got str"):
        tavrine.back_transform("table.trn", GOOD, GOOD, 10)


def test_missing_and_malformed_table_files(tmp_path):
    with pytest.raises(FileNotFoundError, match="no table file"):
        tavrine.read_table(tmp_path / "none.trn")
    (tmp_path / "short.trn").write_text("t\nt\nt\n1\n1\n3\n1.0\n2.0\n")
    with pytest.raises(tavrine.Error, match="short.trn") as raised:
        tavrine.read_table(tmp_path / "short.trn")
    assert isinstance(raised.value, ValueError)


def test_parts_that_make_no_table():
    with pytest.raises(ValueError):
        tavrine.Table.from_values(1, 1, 1, [], [], [1.0])  # fewer than 2 values per row
    with pytest.raises(ValueError):
        tavrine.Table.from_values(2, 2, 2, [0.0], [0.0], [1.0, 2.0])  # rows missing


def test_bad_geoeas_files(tmp_path):
    (tmp_path / "short.dat").write_text("title\n2\nx\ny\n1 2\n3\n")
    with pytest.raises(ValueError, match=r"short.dat:6: 2 values wanted, the line has 1"):
        tavrine.read_geoeas(tmp_path / "short.dat")
    (tmp_path / "word.dat").write_text("title\n2\nx\ny\n1 2\n3 four\n")
    with pytest.raises(ValueError, match=r"word.dat:6: value 2 is not a number"):
        tavrine.read_geoeas(tmp_path / "word.dat")
    with pytest.raises(ValueError, match="no file"):
        tavrine.read_geoeas(tmp_path / "none.dat")
