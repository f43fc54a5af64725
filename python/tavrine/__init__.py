"""tavrine: Gaussian kriging results back in the variables' own units.

Estimates and estimation variances made in Gaussian (normal-score) units are
back-transformed through a conditional transformation table into means and
variances of one, two or three variables, bit for bit what the ``tavrine``
program writes for the same values. The default density weighting
underestimates the spread; use the exact integration (``--integration exact``).
Block tables (``make_block_table``) give results at the support of a block
instead of the samples'; ``grade_tonnage`` and ``global_grade_tonnage`` give
tonnage, metal and mean grade above cut-offs.

>>> import tavrine
>>> table = tavrine.read_table("examples/table.trn")
>>> means, variances = tavrine.back_transform(table, estimates, variances, 10)

Submodules, imported on first use: ``tavrine.dask`` (the same on a Dask
DataFrame, on any Dask scheduler) and ``tavrine.plot`` (pictures of a table
and of results, as matplotlib Figures).
"""
import importlib

from ._core import Error, Table, version as __version__
from ._back_transform import back_transform
from ._block_kriging import block_gaussian
from ._geoeas import read_geoeas, write_geoeas
from ._grade_tonnage import global_grade_tonnage, grade_tonnage, local_metal
from ._local_distribution import local_distribution
from ._support import (BlockSupport, BlockSupportRecord, block_anamorphosis, make_block_table,
                       read_block_support)
from ._table import read_table
from ._table_maker import make_table

MISSING_VALUE = -999.0

__all__ = ["BlockSupport", "BlockSupportRecord", "Error", "MISSING_VALUE", "Table",
           "back_transform", "block_anamorphosis", "block_gaussian", "global_grade_tonnage",
           "grade_tonnage", "local_distribution", "local_metal", "make_block_table", "make_table",
           "read_block_support", "read_geoeas", "read_table", "write_geoeas"]

_SUBMODULES = ("dask", "plot")


def __getattr__(name):
    # dask and matplotlib take a while to import: only when asked for.
    if name in _SUBMODULES:
        return importlib.import_module(f"{__name__}.{name}")
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
