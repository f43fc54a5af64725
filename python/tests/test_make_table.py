"""make_table against the tavrine-table program's table file and scores."""
import subprocess

import numpy as np
import pandas as pd
import pytest

import tavrine
from tavrine import _core
from program import TABLE_PROGRAM, eight_digits, g14_8_digits, require_program

needs_table_maker = pytest.mark.skipif(not _core.has_table_maker,
                                       reason="this build of the library has no table maker")


def samples(variables, count=600, seed=21):
    """Skewed correlated samples with ties, trimmed values and a weight column."""
    rng = np.random.default_rng(seed)
    gaussian = rng.normal(size=(count, variables))
    gaussian[:, 1:] = 0.7 * gaussian[:, :1] + 0.7 * gaussian[:, 1:]
    values = np.round(np.exp(gaussian) * 10.0, 1)  # rounding makes ties
    values[::37, 0] = -999.0
    frame = pd.DataFrame({"x": np.arange(count, dtype=np.float64)})
    for k in range(variables):
        frame[f"v{k + 1}"] = values[:, k]
    frame["w"] = rng.uniform(0.5, 2.0, size=count).round(2)
    return frame


# (variables, options of both, as program arguments and as keywords)
CASES = [
    (1, [], {}),
    (1, ["--quantiles", "100", "--tails", "0,10000"], dict(quantiles=100, tails=(0.0, 10000.0))),
    (2, ["--weight", "{w}", "--classes", "4", "--quantiles", "21"],
     dict(weights="w", classes=4, quantiles=21)),
    (3, ["--classes", "3", "--quantiles", "31", "--min-class", "40"],
     dict(classes=3, quantiles=31, min_class=40)),
    (3, ["--weight", "{w}", "--trim", "0,60", "--min-class", "5"],
     dict(weights="w", trim=(0.0, 60.0), min_class=5)),
    (2, ["--quantiles", "2001", "--lower-tail", "power,0,2", "--upper-tail",
         "hyperbolic,100000,1.5"],
     dict(quantiles=2001, lower_tail=("power", 0, 2), upper_tail=("hyperbolic", 1e5, 1.5))),
    (1, ["--upper-tail", "linear,5000"], dict(upper_tail=("linear", 5000))),
]


@needs_table_maker
@pytest.mark.parametrize("keywords,message", [
    (dict(lower_tail=("hyperbolic", 0.0, 2.0)),
     r'lower_tail must be \("linear", bound\) or \("power", bound, omega\)'),
    (dict(upper_tail=("linear",)), r'upper_tail must be \("linear", bound\)'),
    (dict(upper_tail=("hyperbolic", 1e5, 0.0)), "omega must be a finite number above 0"),
    (dict(tails=(0.0, 1e5), upper_tail=("linear", 1e5)), "give one or the other"),
])
def test_bad_tail_models(keywords, message):
    with pytest.raises((ValueError, tavrine.Error), match=message):
        tavrine.make_table(samples(1), columns=["v1"], **keywords)


@needs_table_maker
@pytest.mark.parametrize("variables,arguments,keywords", CASES)
def test_same_table_and_scores_as_the_program(tmp_path, variables, arguments, keywords):
    frame = samples(variables)
    tavrine.write_geoeas(frame, tmp_path / "data.dat", title="samples")
    columns = [f"v{k + 1}" for k in range(variables)]
    numbers = ",".join(str(2 + k) for k in range(variables))
    weight_column = str(2 + variables)
    arguments = [argument.format(w=weight_column) for argument in arguments]
    run = subprocess.run([require_program(TABLE_PROGRAM), "--columns", numbers, *arguments,
                          "-o", "table.trn", "--scores", "scores.dat", "data.dat"],
                         cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr

    table, scores = tavrine.make_table(frame, columns=columns, **keywords)
    expected = tavrine.read_table(tmp_path / "table.trn")
    assert table.counts == expected.counts
    assert np.array_equal(table.rows.view(np.uint32), expected.rows.view(np.uint32))
    for mine, theirs in zip(table.limits, expected.limits):
        assert np.array_equal(mine.view(np.uint32), theirs.view(np.uint32))

    assert scores.dtype == np.float64 and scores.shape == (len(frame), variables)
    with open(tmp_path / "scores.dat") as file:
        lines = file.read().splitlines()
    header = 2 + int(lines[1].split()[0])
    written = [line.split()[-variables:] for line in lines[header:]]
    assert [[g14_8_digits(text) for text in row] for row in written] == \
        [[eight_digits(np.float32(value)) for value in row] for row in scores]
    assert np.all(scores[::37] == -999.0)


@needs_table_maker
def test_an_array_gives_what_its_dataframe_gives():
    frame = samples(2)
    table, scores = tavrine.make_table(frame, columns=["v1", "v2"])
    array_table, array_scores = tavrine.make_table(frame[["v1", "v2"]].to_numpy())
    assert np.array_equal(table.rows, array_table.rows)
    assert np.array_equal(scores, array_scores)


BAD_CALLS = [
    ("no columns for a DataFrame", dict(), "columns must name 1 to 3 columns"),
    ("four variables", dict(columns=["v1", "v1", "v1", "v1"]), "1 to 3 variables"),
    ("missing column", dict(columns=["nope"]), "columns ['nope'] are not in the DataFrame"),
    ("weight column missing", dict(columns="v1", weights="nope"), "is not a column"),
    ("classes 0", dict(columns="v1", classes=0), "classes must be 1 or more"),
    ("quantiles 1", dict(columns="v1", quantiles=1), "quantiles must be 2 or more"),
    ("min_class 0", dict(columns="v1", min_class=0), "min_class must be 1 or more"),
]


@pytest.mark.parametrize("what,arguments,message", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_bad_calls(what, arguments, message):
    with pytest.raises(ValueError) as raised:
        tavrine.make_table(samples(1, count=50), **arguments)
    assert message in str(raised.value)
