"""Change of support: block tables (the discrete Gaussian model) of a point
table's variable 1, the block anamorphosis, and a table file's record of its
support."""
import numbers
import os
from dataclasses import dataclass, field
from typing import NamedTuple, Optional, Tuple

import numpy as np

from . import _core
from ._arguments import whole_number

DEFAULT_KRIGING_POINTS = "gauss:4"
MOST_BLOCK_POINTS = 100
GAUSS_POINTS = range(3, 7)


@dataclass(frozen=True)
class BlockSupport:
    """A block table and the facts it is made from.

    Made by ``tavrine.make_block_table``. The block value of a location is
    Z(v) = T_v(Y_v), Y_v standard normal, with the block anamorphosis
    T_v(y) = E[T(r y + sqrt(1 - r**2) U)] of the point table's row T.

    Attributes
    ----------
    table : Table
        The block table: one variable, T_v tabulated at 4097 probabilities
        (the point row itself when r = 1). Usable wherever a table is.
    support_coefficient : float
        r, in (0, 1].
    mean : float
        The mean of the point and of the block values.
    point_variance, block_variance : float
        Var T(Y) and Var T_v(Y).
    mean_correlation : float or None
        With a variogram: the mean correlation of the normal scores over
        the block's points (the nugget counting between distinct points).
    kriging_covariance : float or None
        With a variogram: the block's own mean covariance of the normal
        scores as the block kriging computed it, which ``tavrine
        --block-kriging`` converts with.
    variogram : str or None
        The model as used, rescaled to a sill of 1.
    variogram_sill : float or None
        The sill of the model as given.
    block : tuple of float or None
        The block's size along x, y, z.
    block_points : tuple of int or None
        The points per axis of the block variance.
    kriging_points : str or None
        How the block kriging discretized the block: "gauss:NX,NY,NZ"
        (Gauss points) or "NX,NY,NZ" (a regular grid).
    kriging_nugget : str or None
        "out" or "in": whether the kriging's block covariance counts the
        nugget.
    titles : tuple of str
        The table file's three free lines; the third records the support.
    """

    table: _core.Table
    support_coefficient: float
    mean: float
    point_variance: float
    block_variance: float
    titles: Tuple[str, str, str] = field(repr=False)
    mean_correlation: Optional[float] = None
    kriging_covariance: Optional[float] = None
    variogram: Optional[str] = None
    variogram_sill: Optional[float] = None
    block: Optional[Tuple[float, float, float]] = None
    block_points: Optional[Tuple[int, int, int]] = None
    kriging_points: Optional[str] = None
    kriging_nugget: Optional[str] = None

    def write(self, path):
        """Write the block table as ``tavrine-table --support`` writes it.

        Its free lines record the support, so that ``tavrine
        --block-kriging`` reads r and the kriging's block covariance from
        the file.

        Parameters
        ----------
        path : str or os.PathLike
            The file to write (replaced when it exists).

        Raises
        ------
        tavrine.Error
            (a ValueError) when the file cannot be written.
        """
        _core.write_block_table(self.table, list(self.titles), os.fspath(path))


class BlockSupportRecord(NamedTuple):
    """What a block table file records of its support."""

    support_coefficient: float
    kriging_covariance: Optional[float]
    text: str


def _point_table(table):
    """The Table and the name the block table's second line gives it."""
    if isinstance(table, _core.Table):
        return table, "the point table"
    if isinstance(table, (str, os.PathLike)):
        path = os.fspath(table)
        if not os.path.exists(path):
            raise FileNotFoundError(f"no table file '{path}'")
        return _core.read_table(path), path
    raise ValueError(f"table must be a tavrine.Table or a table file's path; "
                     f"got {type(table).__name__}")


def _number(value, name):
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError(f"{name} must be a number; got {value!r}")
    return float(value)


def _values(values, name, wanted, convert):
    """1 to 3 values (a number, a sequence or "A,B,C") as a list."""
    if isinstance(values, str):
        values = [part for part in values.split(",")]
    elif isinstance(values, numbers.Real):
        values = [values]
    try:
        values = [convert(value) for value in values]
    except (TypeError, ValueError):
        raise ValueError(f"{name} must be {wanted}; got {values!r}") from None
    if not 1 <= len(values) <= 3:
        raise ValueError(f"{name} must be {wanted}; got {values!r}")
    return values


def _whole(value):
    if isinstance(value, str):
        return int(value.strip())
    return whole_number(value, "a point count")


def _block(block):
    sizes = _values(block, "block", "(DX, DY[, DZ]): sizes of 0 or more", float)
    if not all(size >= 0.0 and np.isfinite(size) for size in sizes):
        raise ValueError(f"block must be (DX, DY[, DZ]): sizes of 0 or more; got {block!r}")
    return sizes + [0.0] * (3 - len(sizes))


def _counts(points, name):
    wanted = f"(NX, NY[, NZ]): whole numbers from 1 to {MOST_BLOCK_POINTS}"
    counts = _values(points, name, wanted, _whole)
    if not all(1 <= count <= MOST_BLOCK_POINTS for count in counts):
        raise ValueError(f"{name} must be {wanted}; got {points!r}")
    return counts + [1] * (3 - len(counts))


def _kriging(points, nugget):
    """(gauss, points, nugget counted) from "gauss:N" or (NX, NY[, NZ])."""
    if nugget not in ("out", "in"):
        raise ValueError(f'kriging_nugget must be "out" or "in"; got {nugget!r}')
    if isinstance(points, str) and points.startswith("gauss:"):
        try:
            n = int(points[len("gauss:"):])
        except ValueError:
            n = None
        if n not in GAUSS_POINTS:
            raise ValueError(f'kriging_points "gauss:N" takes N from 3 to 6; got {points!r}')
        return (True, [n, n, n], nugget == "in")
    return (False, _counts(points, "kriging_points"), nugget == "in")


def make_block_table(table, support_coefficient=None, block_variance=None, variogram=None,
                     block=None, block_points=None, kriging_points=DEFAULT_KRIGING_POINTS,
                     kriging_nugget="out", path=None):
    """Make the block table of a point table's variable 1 (change of support).

    What ``tavrine-table --support`` does, with its options: the discrete
    Gaussian model's block anamorphosis T_v, tabulated as an ordinary table
    of one variable, from exactly one of the support coefficient r, the
    block variance, or the normal scores' variogram with the block's size.
    Only variable 1 of a table of two or three variables has a block table.

    Parameters
    ----------
    table : Table or str or os.PathLike
        The point table, or its file (whose path the block table's second
        line names, as the program's does).
    support_coefficient : float, optional
        r in (0, 1] (``--support-coefficient``).
    block_variance : float, optional
        The variance of the block values, in (0, the point variance]
        (``--block-variance``).
    variogram : str, optional
        The normal scores' variogram in gstat's spelling, as
        "0.1 Nug + 0.9 Sph(600)" or "0.3 Nug + 0.7 Exp(200, 100)" (Nug,
        Sph, Exp, Gau; ranges along x[, y[, z]]; a sill other than 1 is
        rescaled) (``--variogram``). Needs `block`.
    block : sequence of float or str, optional
        The block's size (DX, DY[, DZ]) (``--block``).
    block_points : sequence of int or str, optional
        Points per axis for the block variance (NX, NY[, NZ]); by default 5
        on each axis of the block (``--block-points``).
    kriging_points : str or sequence of int, optional
        How the block kriging discretized the block: "gauss:N" (N x N Gauss
        points, N from 3 to 6; gstat's default is "gauss:4") or (NX, NY[,
        NZ]) for a regular grid (gstat's ``nblockdiscr``)
        (``--kriging-points``).
    kriging_nugget : {"out", "in"}, optional
        Whether the kriging's own block covariance counts the nugget
        between distinct points; gstat leaves it out (``--kriging-nugget``).
    path : str or os.PathLike, optional
        Write the block table there too, as the program writes it.

    Returns
    -------
    BlockSupport
        The block table (``.table``) and r, the variances, the mean, and
        with a variogram the mean correlation and the kriging's block
        covariance.

    Raises
    ------
    ValueError
        When not exactly one of the three inputs is given, r lies outside
        (0, 1], the block variance outside (0, the point variance], the
        model does not parse, the block has no size, or `block`,
        `block_points` or a kriging option comes without a variogram; the
        message says what to fix.
    FileNotFoundError
        When there is no table file at `table`.

    Examples
    --------
    >>> block = tavrine.make_block_table("table.trn", variogram="0.1 Nug + 0.9 Sph(600)",
    ...                                  block=(100, 100), path="block.trn")
    >>> block.support_coefficient, block.block_variance
    >>> tavrine.global_grade_tonnage(block.table, [0.5, 1, 2])
    """
    point, name = _point_table(table)
    coefficient = _number(support_coefficient, "support_coefficient")
    variance = _number(block_variance, "block_variance")
    if variogram is not None and not isinstance(variogram, str):
        raise ValueError(f'variogram must be a model as "0.1 Nug + 0.9 Sph(600)"; '
                         f"got {variogram!r}")
    kriging = _kriging(kriging_points, kriging_nugget)
    extras = block is not None or block_points is not None or \
        kriging_points != DEFAULT_KRIGING_POINTS or kriging_nugget != "out"
    if variogram is None and extras:
        raise ValueError("block, block_points, kriging_points and kriging_nugget go with a "
                         "variogram: give variogram= too")
    if variogram is not None and block is None:
        raise ValueError("a variogram needs the block's size: block=(DX, DY[, DZ])")
    sizes = _block(block) if block is not None else [0.0, 0.0, 0.0]
    points = _counts(block_points, "block_points") if block_points is not None else [0, 0, 0]
    made, facts, titles = _core.make_block_support(point, coefficient, variance, variogram,
                                                   sizes, points, kriging, name)
    for key in ("block", "block_points"):
        if key in facts:
            facts[key] = tuple(facts[key])
    result = BlockSupport(table=made, titles=tuple(titles), **facts)
    if path is not None:
        result.write(path)
    return result


def block_anamorphosis(table, r, y):
    """The block anamorphosis T_v(y) = E[T(r y + sqrt(1 - r**2) U)].

    T is row 1 of the point table (linear in the normal probability of y
    between its values, its ends held), U standard normal: the exact
    conditional mean at estimate r y and variance 1 - r**2, within 1e-9 of
    the row's range.

    Parameters
    ----------
    table : Table
        The point table (its variable 1).
    r : float
        The support coefficient, in (0, 1]; r = 1 gives T itself.
    y : float or array_like
        Gaussian values of the block; -inf and inf give the row's ends.

    Returns
    -------
    float or numpy.ndarray
        T_v at each y (float64), of the shape of `y`.

    Raises
    ------
    ValueError
        When r lies outside (0, 1] or the table's variable 1 is passed
        through.

    Examples
    --------
    >>> tavrine.block_anamorphosis(table, 0.85, [-1.0, 0.0, 1.0])
    """
    if not isinstance(table, _core.Table):
        raise ValueError(f"table must be a tavrine.Table; got {type(table).__name__}")
    if r is None:
        raise ValueError("r must be a number in (0, 1]; got None")
    r = _number(r, "r")
    try:
        values = np.asarray(y, dtype=np.float64)
    except (TypeError, ValueError):
        raise ValueError(f"y must be numbers; got {y!r}") from None
    result = _core.block_anamorphosis(table, r, values)
    return float(result) if np.ndim(y) == 0 else result


def read_block_support(path):
    """What a table file records of its support.

    Parameters
    ----------
    path : str or os.PathLike
        A table file.

    Returns
    -------
    BlockSupportRecord or None
        For a block table: its support coefficient r, the kriging's block
        covariance (None unless the table was made from a variogram) and
        the record line as written; None for a point table.

    Raises
    ------
    FileNotFoundError
        When there is no file of that name.
    tavrine.Error
        (a ValueError) when the file cannot be read.

    Examples
    --------
    >>> tavrine.read_block_support("block.trn").support_coefficient
    """
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError(f"no table file '{path}'")
    record = _core.read_block_support(path)
    return None if record is None else BlockSupportRecord(*record)

