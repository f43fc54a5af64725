"""GEO-EAS files (title, column count, column names, data lines) and pandas."""
import os
import re
import warnings

import numpy as np
import pandas as pd

from . import _core


def _starts_with_a_number(name):
    """Whether a name's first item (up to a blank, tab or comma) is a number."""
    first = re.split(r"[ ,\t]", name.strip(), maxsplit=1)[0]
    try:
        float(first)
    except ValueError:
        return False
    return True


def _warn_of_a_csv_file(path, names):
    # A CSV file's first data line is taken for the count, the data lines
    # after it for names: names that are mostly numbers.
    numbers = sum(_starts_with_a_number(name) for name in names)
    if 2 * numbers > len(names) > 0:
        warnings.warn(f"{os.fspath(path)}: this looks like a CSV file with a header row, not a "
                      f"GEO-EAS file ({numbers} of its {len(names)} column names are numbers); "
                      "read it with pandas.read_csv", stacklevel=3)


def read_geoeas(path):
    """Read a GEO-EAS file with the program's own free-format reader.

    Parameters
    ----------
    path : str or os.PathLike
        A file of a title line, a line starting with the column count n, n
        column-name lines, then free-format data lines (blanks, tabs or
        commas between values, ``2*4.0`` for two copies, exponents with E, D
        or Q). Lines of blanks are passed over; CR LF or LF line ends.

    Returns
    -------
    pandas.DataFrame
        One float32 column per name, holding the 32-bit values the program
        takes from the text (a value left empty between two commas is NaN).
        The title is in ``df.attrs["title"]``.

    Raises
    ------
    ValueError
        When the file is missing or unreadable, or a data line has fewer
        values than names or holds something that is not a number; the
        message names the file and the line.

    Warns
    -----
    UserWarning
        When most column names are numbers: a CSV file with a header row,
        read as GEO-EAS, takes its data lines for names.

    Examples
    --------
    >>> est = tavrine.read_geoeas("examples/est1.dat")
    >>> est.columns.tolist()
    ['x', 'y', 'z', 'estimate', 'variance']
    """
    title, names, values = _core.read_geoeas(os.fspath(path))
    _warn_of_a_csv_file(path, names)
    frame = pd.DataFrame({name: values[:, k] for k, name in enumerate(names)})
    if len(set(names)) != len(names):  # a dict would have merged them
        frame = pd.DataFrame(values, columns=names)
    frame.attrs["title"] = title
    return frame


def write_geoeas(df, path, title=None):
    """Write a DataFrame as a GEO-EAS file that tavrine and ``read_geoeas`` read.

    Parameters
    ----------
    df : pandas.DataFrame
        Numeric columns only; every value a number (no NaN). float32 values
        are written as the shortest text that reads back to the same 32-bit
        value.
    path : str or os.PathLike
        The file to write (replaced when it exists).
    title : str, optional
        The first line; by default ``df.attrs["title"]``, else "tavrine data".

    Raises
    ------
    ValueError
        When a column is not numeric or holds NaN, or a name or the title
        spans more than one line.

    Examples
    --------
    >>> tavrine.write_geoeas(pd.DataFrame({"x": [1.0], "v": [2.5]}), "d.dat", title="data")
    """
    if title is None:
        title = df.attrs.get("title", "tavrine data")
    names = [str(name) for name in df.columns]
    for text in [str(title)] + names:
        if "\n" in text or "\r" in text:
            raise ValueError(f"the title and column names must be single lines; got {text!r}")
    for name in df.columns:
        column = df[name]
        if not pd.api.types.is_numeric_dtype(column) or pd.api.types.is_bool_dtype(column):
            raise ValueError(f"column {name!r} is not numeric ({column.dtype})")
        if column.isna().any():
            raise ValueError(f"column {name!r} holds NaN; GEO-EAS files mark a missing value "
                             "with a number such as -999")
    with open(path, "w", encoding="utf-8", newline="\n") as file:
        file.write(f"{title}\n{len(names)}\n")
        file.writelines(f"{name}\n" for name in names)
        df.to_csv(file, sep=" ", header=False, index=False, lineterminator="\n")
