"""Block tables against the tavrine-table program, grade-tonnage worked by
hand, the grade-tonnage picture's data, and the bad calls."""
import shutil
import subprocess
from statistics import NormalDist

import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest

import tavrine
import tavrine.dask
import tavrine.plot
from program import (ROOT, TABLE_PROGRAM, read_output_fields, require_program, run_program,
                     same_as_program)

POINT_TABLE = ROOT / "examples" / "table.trn"

# (program options, the same as keywords)
BLOCK_CASES = [
    (["--support-coefficient", "0.8"], dict(support_coefficient=0.8)),
    (["--block-variance", "12.5"], dict(block_variance=12.5)),
    (["--variogram", "0.1 Nug + 0.9 Sph(600)", "--block", "100,100"],
     dict(variogram="0.1 Nug + 0.9 Sph(600)", block=(100, 100))),
    (["--variogram", "0.6 Nug + 1.4 Exp(200, 100)", "--block", "50,40,10", "--block-points",
      "4,3,2", "--kriging-points", "3,3,2", "--kriging-nugget", "in"],
     dict(variogram="0.6 Nug + 1.4 Exp(200, 100)", block=(50, 40, 10), block_points=(4, 3, 2),
          kriging_points=(3, 3, 2), kriging_nugget="in")),
]


@pytest.mark.parametrize("options,keywords", BLOCK_CASES)
def test_the_programs_block_table(tmp_path, monkeypatch, options, keywords):
    shutil.copy(POINT_TABLE, tmp_path / "table.trn")
    cutoffs = [0.5, 1.0, 2.0, 5.0, 100.0]
    run = subprocess.run([require_program(TABLE_PROGRAM), "--support", "table.trn", *options,
                          "--cutoffs", ",".join(map(str, cutoffs)), "-o", "program.trn"],
                         cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    monkeypatch.chdir(tmp_path)
    block = tavrine.make_block_table("table.trn", path="python.trn", **keywords)
    assert (tmp_path / "python.trn").read_bytes() == (tmp_path / "program.trn").read_bytes()

    assert f"support coefficient r {block.support_coefficient:.7g}\n" in run.stdout
    assert (f"variance: point {block.point_variance:.7g}, block {block.block_variance:.7g}"
            in run.stdout)
    record = tavrine.read_block_support("python.trn")
    assert record.support_coefficient == block.support_coefficient
    assert record.kriging_covariance == block.kriging_covariance
    assert record.text == block.titles[2]
    assert (block.kriging_covariance is None) == ("variogram" not in keywords)
    if "variogram" in keywords:
        assert f"normal scores {block.mean_correlation:.7g}\n" in run.stdout
        assert f"own block covariance {block.kriging_covariance:.7g} " in run.stdout
    assert np.array_equal(block.table.rows, tavrine.read_table("python.trn").rows)
    # The report's tonnage, metal and grade at point and at block support.
    point = tavrine.global_grade_tonnage(tavrine.read_table("table.trn"), cutoffs)
    at_block = tavrine.global_grade_tonnage(block, cutoffs)
    for k, cutoff in enumerate(cutoffs):
        values = [cutoff, *point.iloc[k, 1:], *at_block.iloc[k, 1:]]
        assert "".join(f" {value:14.7g}" for value in values) + "\n" in run.stdout
    assert tavrine.read_block_support(POINT_TABLE) is None


def hand_table():
    """Row 0, 1, 3 at p = 0, 1/2, 1: T(p) = 2p, then 1 + 4 (p - 1/2)."""
    return tavrine.Table.from_values(1, 1, 3, [], [], [0.0, 1.0, 3.0])


def test_global_grade_tonnage_by_hand():
    curve = tavrine.global_grade_tonnage(hand_table(), [0.0, 0.5, 2.0, 4.0])
    assert list(curve.columns) == ["cutoff", "tonnage", "metal", "grade"]
    # c = 0.5: T >= c from p = 1/4, metal ∫ T dp = 3/16 + 1; c = 2: from p = 3/4.
    expected = [[0.0, 1.0, 1.25, 1.25],
                [0.5, 0.75, 1.1875, 1.1875 / 0.75],
                [2.0, 0.25, 0.625, 2.5],
                [4.0, 0.0, 0.0, -999.0]]
    assert np.allclose(curve.to_numpy(), expected, rtol=1e-12, atol=1e-12)


def test_block_anamorphosis_is_the_row_at_r_one_and_smoother_below():
    table = hand_table()
    y = np.array([-np.inf, 0.0, NormalDist().inv_cdf(0.75), np.inf])
    assert np.allclose(tavrine.block_anamorphosis(table, 1.0, y), [0.0, 1.0, 2.0, 3.0],
                       rtol=0, atol=1e-9)
    smoothed = tavrine.block_anamorphosis(table, 0.6, y[1:3])
    assert smoothed.shape == (2,)
    assert [tavrine.block_anamorphosis(table, 0.6, value) for value in y[1:3]] == list(smoothed)
    # T is convex about its middle: smoothing raises T_v(0) above T(0).
    assert 1.0 < smoothed[0] < 1.25


def results_by_hand():
    """Two locations, a rejected one, and one whose mean above 1 is left at
    -999.0 because its probability is below 1e-9."""
    return pd.DataFrame({
        "Prob: 1 >= 1": [0.5, 1.0, -999.0, 1e-10],
        "Mean: 1 | 1 >= 1": [3.0, 2.0, -999.0, -999.0],
        "Prob: 1 >= 2": [0.25, 0.5, -999.0, 0.0],
        "Mean: 1 | 1 >= 2": [4.0, 2.5, -999.0, -999.0],
        "t": [2.0, 1.0, 5.0, 3.0],
    }, dtype=np.float32)


def test_grade_tonnage_by_hand():
    results = results_by_hand()
    with pytest.warns(UserWarning, match="1 of 4 locations were rejected"):
        curve = tavrine.grade_tonnage(results, [1, 2], tonnage="t")
    # c = 1: T = 2 x 0.5 + 1 x 1 + 3 x 1e-10, Q = 2 x 0.5 x 3 + 1 x 1 x 2 + 0.
    tonnage_1 = 2.0 + 3.0 * float(np.float32(1e-10))
    expected = [[1.0, tonnage_1, 5.0, 5.0 / tonnage_1],
                [2.0, 1.0, 3.25, 3.25]]
    assert np.allclose(curve.to_numpy(), expected, rtol=1e-12, atol=0)
    assert curve.attrs == {"total_tonnage": 6.0, "rejected": 1}
    with pytest.warns(UserWarning):
        every = tavrine.grade_tonnage(results.rename(columns=lambda n: "TAVRINE " + n),
                                      tonnage=results["t"].to_numpy())
    assert np.array_equal(every.to_numpy(), curve.to_numpy())

    metal = tavrine.local_metal(results, tonnage="t")
    assert list(metal.columns) == ["Metal: 1 | 1 >= 1", "Metal: 1 | 1 >= 2"]
    assert np.array_equal(metal.to_numpy(), [[3.0, 2.0], [2.0, 1.25], [-999.0, -999.0],
                                             [0.0, 0.0]])


def test_the_grade_tonnage_picture():
    point = hand_table()
    block = tavrine.make_block_table(point, support_coefficient=0.7)
    cutoffs = [0.0, 0.5, 1.0, 2.0, 3.5]
    figure = tavrine.plot.grade_tonnage(point, block, cutoffs=cutoffs, name="zinc", units="ppm")
    tonnage_axes, grade_axes = figure.axes[:2]
    for support, source in enumerate((point, block.table)):
        curve = tavrine.global_grade_tonnage(source, cutoffs)
        assert np.array_equal(tonnage_axes.lines[support].get_ydata(), curve["tonnage"])
        # No grade above the row's largest value.
        assert np.array_equal(grade_axes.lines[support].get_xdata(), cutoffs[:-1])
        assert np.array_equal(grade_axes.lines[support].get_ydata(), curve["grade"][:-1])
    assert [line.get_label() for line in grade_axes.lines] == ["point support", "block support"]
    assert tonnage_axes.get_xlabel() == "cut-off of zinc (ppm)"
    assert grade_axes.get_ylabel() == "mean grade of zinc above cut-off (ppm)"
    assert tonnage_axes.get_ylabel() == "share of the deposit above cut-off"

    # Local results beside a table: their sums as shares of their tonnage.
    with pytest.warns(UserWarning):
        figure = tavrine.plot.grade_tonnage(point, results_by_hand(), cutoffs=[1, 2],
                                            tonnage="t")
        summed = tavrine.grade_tonnage(results_by_hand(), [1, 2], tonnage="t")
    assert np.allclose(figure.axes[0].lines[1].get_ydata(), summed["tonnage"] / 6.0)


BAD_CALLS = [
    ("two inputs", dict(support_coefficient=0.5, block_variance=10.0),
     "give exactly one of a support coefficient, a block variance, or a variogram"),
    ("no input", dict(), "give exactly one of"),
    ("r above 1", dict(support_coefficient=1.5),
     "the support coefficient r must lie in (0, 1], not 1.5"),
    ("r of 0", dict(support_coefficient=0.0), "must lie in (0, 1], not 0"),
    ("a variance above the point's", dict(block_variance=1e6), "the block variance must lie in"),
    ("a model that does not parse", dict(variogram="0.1 Nug + 0.9 Sphere(600)", block=(10, 10)),
     'variogram model "0.1 Nug + 0.9 Sphere(600)": expected'),
    ("a variogram without a block", dict(variogram="1 Sph(600)"), "needs the block's size"),
    ("a block without a variogram", dict(support_coefficient=0.5, block=(10, 10)),
     "go with a variogram"),
    ("gauss points", dict(variogram="1 Sph(600)", block=(10, 10), kriging_points="gauss:9"),
     '"gauss:N" takes N from 3 to 6'),
]


@pytest.mark.parametrize("what,arguments,message", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_calls(what, arguments, message):
    with pytest.raises(ValueError) as raised:
        tavrine.make_block_table(hand_table(), **arguments)
    assert message in str(raised.value)


def test_bad_grade_tonnage_calls():
    table = hand_table()
    results = results_by_hand()
    calls = [
        (lambda: tavrine.block_anamorphosis(table, 0.0, 1.0), "r must lie in (0, 1]"),
        (lambda: tavrine.global_grade_tonnage(table, []), "cutoffs are an empty list"),
        (lambda: tavrine.grade_tonnage(results, [3]), "no column for the cut-off 3 on variable 1"),
        (lambda: tavrine.grade_tonnage(results, tonnage=-1.0), "finite numbers of 0 or more"),
        (lambda: tavrine.grade_tonnage(results, tonnage=[1.0, 2.0]), "one value per location"),
        (lambda: tavrine.grade_tonnage(results.assign(**{"Prob: 1 >= 2": 0.5}), [2]),
         "a mean of -999.0 where the probability is 1e-9 or more"),
    ]
    for call, message in calls:
        with pytest.raises(ValueError) as raised:
            call()
        assert message in str(raised.value)


def test_block_kriging_converted_as_the_program_converts_it(tmp_path):
    block = tavrine.make_block_table(POINT_TABLE, variogram="0.1 Nug + 0.9 Sph(600)",
                                     block=(100, 100), path=tmp_path / "block.trn")
    kriged = tavrine.read_geoeas(ROOT / "examples" / "est1.dat")
    (tmp_path / "tavrine.par").write_text(
        "Parameters for tavrine\nSTAR\n1\nest1.dat\n4 5\nblock.trn\n10\ntavrine.out\n")
    shutil.copy(ROOT / "examples" / "est1.dat", tmp_path)
    run = run_program(tmp_path, ["--integration", "exact", "--block-kriging"])
    assert run.returncode == 0, run.stderr
    fields = read_output_fields(tmp_path / "tavrine.out")

    with pytest.warns(UserWarning) as warned:
        estimates, variances = tavrine.block_gaussian(
            tavrine.read_block_support(tmp_path / "block.trn"), kriged["estimate"],
            kriged["variance"])
    rejected = int(str(warned[0].message).split()[0])
    assert f"warning: {rejected} locations were rejected" in run.stderr
    missing = np.count_nonzero((kriged["estimate"] == -999.0) | (kriged["variance"] == -999.0))
    assert np.count_nonzero(estimates == -999.0) == rejected + missing > missing
    means, result_variances = tavrine.back_transform(block.table, estimates, variances,
                                                     integration="exact")
    assert same_as_program(fields, means[:, None], result_variances[:, None]) == []


def test_block_kriging_by_hand():
    facts = tavrine.BlockSupportRecord(support_coefficient=0.5, kriging_covariance=0.8, text="")
    # Y_v: 0.3 / 0.5 and 1 - (0.8 - 0.7) / 0.25; 0.35 leaves 1 - 0.45 / 0.25 < 0, 0.9 lies
    # above the covariance; -999.0 is missing, rejected but not counted.
    with pytest.warns(UserWarning, match="^2 locations were rejected"):
        estimates, variances = tavrine.block_gaussian(facts, [0.3, -0.4, -999.0, 0.1],
                                                      [0.7, 0.35, 0.7, 0.9])
    assert estimates.dtype == variances.dtype == np.float32
    assert np.array_equal(estimates, np.float32([0.6, -999.0, -999.0, -999.0]))
    assert np.allclose(variances, [0.6, -999.0, -999.0, -999.0], rtol=1e-6, atol=0)


def test_dask_sums_the_partitions_as_one_frame():
    results = results_by_hand()
    with pytest.warns(UserWarning):
        expected = tavrine.grade_tonnage(results, tonnage="t")
    ddf = dd.from_pandas(results, npartitions=2)
    assert ddf.npartitions == 2
    with pytest.warns(UserWarning, match="1 of 4 locations were rejected"):
        curve = tavrine.dask.grade_tonnage(ddf, tonnage="t")
    assert np.allclose(curve.to_numpy(), expected.to_numpy(), rtol=1e-15, atol=0)
    assert curve.attrs == expected.attrs
    with pytest.raises(ValueError, match="a number or a column"):
        tavrine.dask.grade_tonnage(ddf, tonnage=np.ones(4))
