"""Loading a transformation table file."""
import os

from . import _core


def read_table(path):
    """Load a transformation table file with the program's own reader.

    Parameters
    ----------
    path : str or os.PathLike
        The table file: three free lines, the counts (variables, classes,
        quantiles), the class limits, then the rows, one value per line.

    Returns
    -------
    Table
        The loaded table, read only.

    Raises
    ------
    FileNotFoundError
        When there is no file of that name.
    tavrine.Error
        (a ValueError) when the file is not a table tavrine can use; the
        message names the file and what was wrong.

    Examples
    --------
    >>> table = tavrine.read_table("examples/table.trn")
    >>> table.counts
    (3, 5, 51)
    """
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError(f"no table file '{path}'")
    return _core.read_table(path)
