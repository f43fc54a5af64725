"""back_transform against the real program's output file, value for value."""
import numpy as np
import pytest

import tavrine
from generated import random_locations, random_table
from program import (ROOT, back_transform_by_program, program_has_option, read_output_fields,
                     same_as_program)

EXAMPLES = ROOT / "examples"


def example_inputs():
    columns = [tavrine.read_geoeas(EXAMPLES / f"est{k}.dat") for k in (1, 2, 3)]
    estimates = np.stack([frame["estimate"].to_numpy() for frame in columns], axis=1)
    variances = np.stack([frame["variance"].to_numpy() for frame in columns], axis=1)
    return estimates, variances


@pytest.mark.parametrize("threads", [1, 2, None])
def test_shipped_example_equals_the_programs_file(threads):
    table = tavrine.read_table(EXAMPLES / "table.trn")
    estimates, variances = example_inputs()
    means, result_variances = tavrine.back_transform(table, estimates, variances, 10,
                                                     threads=threads)
    fields = read_output_fields(EXAMPLES / "expected_tavrine.out")
    assert means.dtype == np.float32 and means.shape == estimates.shape
    assert fields.shape[0] == len(means)
    assert same_as_program(fields, means, result_variances) == []


# variables, classes, quantiles, discretization, pass-through of variable 1
GENERATED_RUNS = [
    (1, 1, 11, 7, False),
    (1, 3, 101, 1, False),
    (2, 4, 21, 5, False),
    (2, 3, 9, 3, True),
    (3, 3, 17, 4, False),
    (3, 5, 101, 2, True),
]


@pytest.mark.parametrize("weights", ["density", "equal", "exact"])
@pytest.mark.parametrize("variables,classes,quantiles,discretization,passthrough", GENERATED_RUNS)
def test_generated_runs_equal_the_programs_file(tmp_path, variables, classes, quantiles,
                                                discretization, passthrough, weights):
    if weights != "density" and not program_has_option("--integration"):
        pytest.skip("the program has no --integration option to compare with")
    rng = np.random.default_rng(1000 * variables + classes)
    table = random_table(rng, variables, classes, quantiles, passthrough)
    assert table.passthrough == (passthrough and variables >= 2)
    estimates, variances = random_locations(rng, 2600, variables)
    fields = back_transform_by_program(tmp_path, table, estimates, variances, discretization,
                                       weights)
    for threads in (1, 3):
        means, result_variances = tavrine.back_transform(
            table, estimates, variances, discretization, threads=threads, integration=weights)
        assert same_as_program(fields, means, result_variances) == [], f"threads {threads}"


def test_one_variable_takes_and_gives_one_dimensional_arrays(tmp_path):
    table = random_table(np.random.default_rng(5), 1, 1, 21)
    estimates, variances = random_locations(np.random.default_rng(6), 100, 1)
    means, result_variances = tavrine.back_transform(table, estimates[:, 0], variances[:, 0], 6)
    assert means.shape == (100,) and result_variances.shape == (100,)
    fields = back_transform_by_program(tmp_path, table, estimates, variances, 6)
    assert same_as_program(fields, means[:, None], result_variances[:, None]) == []


def test_input_of_any_layout_and_type_gives_the_same_bits():
    table = tavrine.read_table(EXAMPLES / "table.trn")
    estimates, variances = example_inputs()
    expected = tavrine.back_transform(table, estimates, variances, 10)
    layouts = {
        "Fortran order": (np.asfortranarray(estimates), np.asfortranarray(variances)),
        "float64": (estimates.astype(np.float64), variances.astype(np.float64)),
        "lists": (estimates.tolist(), variances.tolist()),
        "column slices": (np.hstack([estimates, estimates])[:, :3],
                          np.hstack([variances, variances])[:, :3]),
        "every other row": (np.repeat(estimates, 2, axis=0)[::2],
                            np.repeat(variances, 2, axis=0)[::2]),
    }
    for name, (e, v) in layouts.items():
        means, result_variances = tavrine.back_transform(table, e, v, 10)
        assert np.array_equal(means.view(np.uint32), expected[0].view(np.uint32)), name
        assert np.array_equal(result_variances.view(np.uint32),
                              expected[1].view(np.uint32)), name


def test_no_locations_gives_empty_results():
    table = tavrine.read_table(EXAMPLES / "table.trn")
    means, variances = tavrine.back_transform(table, np.empty((0, 3)), np.empty((0, 3)), 10)
    assert means.shape == (0, 3) and variances.shape == (0, 3)
    assert means.dtype == np.float32


@pytest.mark.parametrize("variables", [1, 2, 3])
@pytest.mark.parametrize("discretization", [2, 10, 200])
def test_equal_weights_give_the_moments_of_a_uniform_row(variables, discretization):
    if variables == 3 and discretization == 200:
        discretization = 40  # 200**3 points would take long
    # One class, every row the uniform distribution on 0 .. 10.
    rows = np.tile(np.array([0.0, 10.0], dtype=np.float32), 1 + (variables >= 2) + (variables == 3))
    table = tavrine.Table.from_values(variables, 1, 2, [], [], rows)
    estimates = np.array([[0.0] * variables, [8.0] * variables], dtype=np.float32)
    variances = np.array([[1.0] * variables, [0.0] * variables], dtype=np.float32)
    means, result_variances = tavrine.back_transform(table, estimates, variances, discretization,
                                                     weights="equal")
    n = discretization
    assert np.allclose(means[0], 5.0, rtol=1e-5)
    assert np.allclose(result_variances[0], 100.0 * (1 / 12 - 1 / (12 * n * n)), rtol=1e-5)
    assert np.all(means[1] == 10.0) and np.all(result_variances[1] == 0.0)


def poisoned_inputs(estimates, variances):
    """A NaN, +inf and -inf in every position (each variable's estimate and
    variance), each in a location of its own; returns the copies and the
    locations poisoned."""
    estimates, variances = estimates.copy(), variances.copy()
    rows = []
    for k in range(estimates.shape[1]):
        for column in (estimates, variances):
            for value in (np.nan, np.inf, -np.inf):
                row = 3 + 7 * len(rows)
                column[row, k] = value
                rows.append(row)
    return estimates, variances, rows


@pytest.mark.parametrize("weights", ["density", "equal"])
def test_nan_and_infinities_reject_only_their_own_locations(weights):
    # A NaN passes no comparison, so it would slip through a range check
    # written as "outside the range": it is rejected like an out-of-range value.
    table = tavrine.read_table(EXAMPLES / "table.trn")
    estimates, variances = example_inputs()
    clean = tavrine.back_transform(table, estimates, variances, 10, weights=weights, threads=1)
    estimates, variances, rows = poisoned_inputs(estimates, variances)
    others = np.setdiff1d(np.arange(len(estimates)), rows)
    for threads in (1, 3):
        means, result_variances = tavrine.back_transform(table, estimates, variances, 10,
                                                         weights=weights, threads=threads)
        assert np.all(means[rows] == -999.0) and np.all(result_variances[rows] == -999.0)
        assert np.array_equal(means[others], clean[0][others])
        assert np.array_equal(result_variances[others], clean[1][others])


def test_exact_needs_no_discretization_and_weights_still_choose_the_grid():
    table = tavrine.read_table(EXAMPLES / "table.trn")
    estimates, variances = example_inputs()
    exact = tavrine.back_transform(table, estimates, variances, integration="exact")
    assert np.array_equal(exact[0], tavrine.back_transform(table, estimates, variances, 3,
                                                           integration="exact")[0])
    equal = tavrine.back_transform(table, estimates, variances, 10, weights="equal")
    assert np.array_equal(equal[1], tavrine.back_transform(table, estimates, variances, 10,
                                                           integration="equal")[1])
    # The exact variances are larger than the density-weighted grid's.
    density = tavrine.back_transform(table, estimates, variances, 10)
    accepted = exact[1][:, 0] != tavrine.MISSING_VALUE
    assert np.all(exact[1][accepted] > density[1][accepted])
