"""GEO-EAS files to and from pandas, with the program's free-format rules."""
import warnings

import numpy as np
import pandas as pd
import pytest

import tavrine
from program import ROOT


def test_free_format_values_as_the_program_takes_them(tmp_path):
    path = tmp_path / "d.dat"
    path.write_bytes(b"Drillholes  \r\n3 columns\r\nx\r\n y value \r\nz\r\n"
                     b"1, 2.5, 3\r\n   \r\n2*4.0 1d1\r\n-.5 1.5E-3 7.\r\n1,,2\r\n")
    frame = tavrine.read_geoeas(path)
    assert frame.attrs["title"] == "Drillholes"
    assert frame.columns.tolist() == ["x", "y value", "z"]
    assert all(dtype == np.float32 for dtype in frame.dtypes)
    expected = np.array([[1, 2.5, 3], [4, 4, 10], [-0.5, 1.5e-3, 7], [1, np.nan, 2]],
                        dtype=np.float32)
    assert np.array_equal(frame.to_numpy(), expected, equal_nan=True)


@pytest.mark.parametrize("dtype", [np.float32, np.float64, np.int64])
def test_write_then_read_gives_the_same_32_bit_values(tmp_path, dtype):
    rng = np.random.default_rng(9)
    values = rng.normal(size=(50, 3)) * 10.0 ** rng.integers(-30, 30, size=(50, 3))
    if dtype == np.int64:
        values = rng.integers(-10**9, 10**9, size=(50, 3))
    values = values.astype(dtype)
    frame = pd.DataFrame(values, columns=["a", "b", "c"])
    tavrine.write_geoeas(frame, tmp_path / "w.dat", title="written")
    back = tavrine.read_geoeas(tmp_path / "w.dat")
    assert back.attrs["title"] == "written"
    assert np.array_equal(back.to_numpy().view(np.uint32),
                          values.astype(np.float32).view(np.uint32))


def test_what_cannot_be_written(tmp_path):
    with pytest.raises(ValueError, match="column 'b' holds NaN"):
        tavrine.write_geoeas(pd.DataFrame({"a": [1.0], "b": [np.nan]}), tmp_path / "n.dat")
    with pytest.raises(ValueError, match="column 'a' is not numeric"):
        tavrine.write_geoeas(pd.DataFrame({"a": ["x"]}), tmp_path / "s.dat")


def test_a_csv_file_read_as_geoeas_is_named(tmp_path):
    path = tmp_path / "est.csv"
    path.write_text("X,Y,estimate\n3.0,1,0.5\n4.0,2,0.6\n5.0,3,0.7\n6.0,4,0.8\n7.0,5,0.9\n")
    with pytest.warns(UserWarning, match=r"est.csv: this looks like a CSV file with a header row, "
                                         r"not a GEO-EAS file \(3 of its 3 column names are "
                                         r"numbers\); read it with pandas.read_csv"):
        tavrine.read_geoeas(path)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tavrine.read_geoeas(ROOT / "examples" / "est1.dat")
