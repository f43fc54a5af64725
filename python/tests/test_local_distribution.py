"""local_distribution against the program's own columns, its Dask and
picture doors, and its bad calls."""
import subprocess

import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest

import tavrine
import tavrine.dask
import tavrine.plot
from generated import random_locations, random_table
from program import (TABLE_PROGRAM, eight_digits, g14_8_digits, read_output_fields,
                     require_program, run_program, write_estimation_files,
                     write_parameter_file)


def program_columns(folder, table, estimates, variances, options):
    table.write(str(folder / "table.trn"))
    names = write_estimation_files(folder, estimates, variances)
    write_parameter_file(folder, names, "table.trn", 3)
    result = run_program(folder, options)
    assert result.returncode == 0, result.stderr
    lines = (folder / "tavrine.out").read_text().split("\n")
    count = int(lines[1])
    header = [line.rstrip("\r") for line in lines[2:2 + count]]
    fields = read_output_fields(folder / "tavrine.out")
    return header, fields


@pytest.mark.parametrize("variables,classes,quantiles", [(1, 1, 51), (2, 3, 21), (3, 2, 11)])
def test_the_programs_columns(tmp_path, variables, classes, quantiles):
    rng = np.random.default_rng(40 + variables)
    table = random_table(rng, variables, classes, quantiles)
    estimates, variances = random_locations(rng, 300, variables)
    cutoffs = {k: [0.0, 2.5] for k in range(1, variables + 1)}
    options = [item for k, values in cutoffs.items()
               for item in ("--cutoffs", f"{k}:" + ",".join(str(v) for v in values))]
    options += ["--percentiles", "10,50,90"]
    header, fields = program_columns(tmp_path, table, estimates, variances, options)
    frame = tavrine.local_distribution(table, estimates, variances, cutoffs=cutoffs,
                                       percentiles=[10, 50, 90], threads=2)
    names = header[2 * variables:]
    assert list(frame.columns) == [name[len("TAVRINE "):] for name in names]
    assert all(frame.dtypes == np.float32)
    ours = np.vectorize(eight_digits, otypes=[object])(frame.to_numpy())
    theirs = np.vectorize(g14_8_digits, otypes=[object])(fields[:, 2 * variables:])
    assert np.array_equal(ours, theirs)


def test_a_list_is_variable_one_and_rejected_locations_are_missing():
    table = random_table(np.random.default_rng(5), 2, 2, 11)
    estimates = np.array([[0.0, 0.0], [9.5, 0.0]], np.float32)
    variances = np.array([[0.5, 0.5], [0.5, 0.5]], np.float32)
    frame = tavrine.local_distribution(table, estimates, variances, cutoffs=[1.0],
                                       percentiles=[50])
    assert list(frame.columns) == ["Prob: 1 >= 1", "Mean: 1 | 1 >= 1", "Mean: 2 | 1 >= 1",
                                   "P50: 1", "P50: 2"]
    assert np.all(frame.iloc[1].to_numpy() == tavrine.MISSING_VALUE)
    assert 0.0 <= frame.iloc[0, 0] <= 1.0


def test_results_keep_the_index_of_a_filtered_frame():
    table = random_table(np.random.default_rng(10), 2, 2, 11)
    estimates, variances = random_locations(np.random.default_rng(11), 60, 2)
    frame = pd.DataFrame({"e1": estimates[:, 0], "e2": estimates[:, 1], "v1": variances[:, 0],
                          "v2": variances[:, 1]}, index=np.arange(1000, 1060))
    kept = frame[frame["e1"] > 0.0]
    assert 0 < len(kept) < len(frame)
    result = tavrine.local_distribution(table, kept[["e1", "e2"]], kept[["v1", "v2"]],
                                        cutoffs=[1.0], percentiles=[50])
    assert result.index.equals(kept.index)
    alone = tavrine.local_distribution(table, kept[["e1", "e2"]].to_numpy(),
                                       kept[["v1", "v2"]].to_numpy(), cutoffs=[1.0],
                                       percentiles=[50])
    joined = frame.join(result)
    assert np.array_equal(joined.loc[kept.index, "P50: 1"].to_numpy(), alone["P50: 1"].to_numpy())
    assert joined.drop(index=kept.index)["P50: 1"].isna().all()
    with pytest.raises(ValueError, match="different indexes"):
        tavrine.local_distribution(table, kept[["e1", "e2"]],
                                   kept[["v1", "v2"]].reset_index(drop=True), cutoffs=[1.0])


def test_the_names_a_table_records_name_the_cutoffs_and_the_maps(tmp_path):
    rows = ["hole,cu,au"] + [f"DH{i % 7},{0.01 * i:.2f},{0.003 * (i * 37 % 200):.3f}"
                             for i in range(1, 201)]
    (tmp_path / "samples.csv").write_text("\n".join(rows) + "\n")
    made = subprocess.run([require_program(TABLE_PROGRAM), "--columns", "cu,au", "-o",
                           "table.trn", "samples.csv"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=120)
    assert made.returncode == 0, made.stderr
    table = tavrine.read_table(tmp_path / "table.trn")
    assert table.names == ("cu", "au")
    estimates = np.array([[0.2, 0.1], [0.5, -0.3]] * 10, np.float32)
    variances = np.full((20, 2), 0.4, np.float32)
    named = tavrine.local_distribution(table, estimates, variances, cutoffs={"au": [0.3]},
                                       percentiles=[10, 90])
    numbered = tavrine.local_distribution(table, estimates, variances, cutoffs={2: [0.3]},
                                          percentiles=[10, 90])
    pd.testing.assert_frame_equal(named, numbered)
    assert named.attrs["variable_names"] == ["cu", "au"]
    coords = np.column_stack([np.arange(20) % 5, np.arange(20) // 5]).astype(float)
    figure = tavrine.plot.local_distribution(named, coords)
    titles = [ax.get_title() for ax in figure.axes]
    assert "probability: au >= 0.3" in titles and "uncertainty of cu: P90 - P10" in titles
    with pytest.raises(ValueError, match="its variables 'cu', 'au'"):
        tavrine.local_distribution(table, estimates, variances, cutoffs={"zn": [1.0]})
    table.write(tmp_path / "again.trn")
    assert tavrine.read_table(tmp_path / "again.trn").names == ("cu", "au")


BAD_CALLS = [
    ("a variable the table lacks", dict(cutoffs={3: [1.0]}), "the table has 2 variable(s)"),
    ("an empty list", dict(cutoffs=[]), "are an empty list"),
    ("not a number", dict(cutoffs=["a"]), "must be numbers"),
    ("percentile 100", dict(percentiles=[50, 100]), "strictly between 0 and 100; got 100"),
    ("percentile 0", dict(percentiles=[0]), "strictly between 0 and 100; got 0"),
]


@pytest.mark.parametrize("what,arguments,message", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_calls(what, arguments, message):
    table = random_table(np.random.default_rng(5), 2, 2, 11)
    with pytest.raises(ValueError) as raised:
        tavrine.local_distribution(table, np.zeros((3, 2)), np.zeros((3, 2)), **arguments)
    assert message in str(raised.value)


def test_dask_adds_the_same_columns():
    table = random_table(np.random.default_rng(6), 2, 3, 21)
    estimates, variances = random_locations(np.random.default_rng(7), 2000, 2)
    frame = pd.DataFrame({"e1": estimates[:, 0], "e2": estimates[:, 1], "v1": variances[:, 0],
                          "v2": variances[:, 1]})
    result = tavrine.dask.local_distribution(dd.from_pandas(frame, npartitions=4), table,
                                             ["e1", "e2"], ["v1", "v2"],
                                             cutoffs={2: [1.0, 3.0]}, percentiles=[10, 90])
    computed = result.compute(scheduler="threads")
    expected = pd.concat([frame, tavrine.local_distribution(
        table, estimates, variances, cutoffs={2: [1.0, 3.0]}, percentiles=[10, 90])], axis=1)
    pd.testing.assert_frame_equal(computed, expected, check_exact=True)
    with pytest.raises(ValueError, match="strictly between 0 and 100"):
        tavrine.dask.local_distribution(dd.from_pandas(frame, npartitions=2), table,
                                        ["e1", "e2"], ["v1", "v2"], percentiles=[120])


def test_the_maps_show_the_probability_and_the_width(tmp_path):
    table = random_table(np.random.default_rng(8), 1, 1, 31)
    estimates, variances = random_locations(np.random.default_rng(9), 400, 1)
    frame = tavrine.local_distribution(table, estimates[:, 0], variances[:, 0], cutoffs=[1.0],
                                       percentiles=[10, 90])
    coords = np.column_stack([np.arange(400) % 20, np.arange(400) // 20]).astype(float)
    figure = tavrine.plot.local_distribution(frame, coords)
    kept = frame["Prob: 1 >= 1"].to_numpy() != tavrine.MISSING_VALUE
    titled = {ax.get_title().split(":")[0]: ax for ax in figure.axes}
    left, right = titled["probability"], titled["uncertainty of variable 1"]
    assert np.allclose(left.collections[0].get_array(), frame["Prob: 1 >= 1"].to_numpy()[kept])
    width = (frame["P90: 1"] - frame["P10: 1"]).to_numpy()[kept]
    assert np.allclose(right.collections[0].get_array(), width)
    figure.savefig(tmp_path / "risk.png")
    # A 3-D block model: one level mapped, chosen with z= as in results().
    levels = pd.DataFrame({"east": coords[:, 0], "north": coords[:, 1],
                           "elev": np.where(np.arange(400) % 2 == 0, 5.0, 15.0)})
    level = tavrine.plot.local_distribution(frame, levels, z=15.0)
    at_level = kept & (levels["elev"].to_numpy() == 15.0)
    left = [ax for ax in level.axes if ax.get_title().startswith("probability")][0]
    assert np.allclose(left.collections[0].get_array(), frame["Prob: 1 >= 1"].to_numpy()[at_level])
    assert left.get_title().endswith("at elev = 15") and left.get_xlabel() == "east"
    with pytest.raises(ValueError, match="choose the level to map with z="):
        tavrine.plot.local_distribution(frame, levels)
    with pytest.raises(ValueError, match="no columns"):
        tavrine.plot.local_distribution(frame.drop(columns=["P90: 1"]), coords)
