"""Runs the real tavrine and tavrine-table programs on files written here."""
import os
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd

import tavrine

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("TAVRINE_BUILD", ROOT / "build"))
PROGRAM = BUILD / "tavrine"
TABLE_PROGRAM = BUILD / "tavrine-table"


def require_program(path):
    if not path.exists():
        raise RuntimeError(f"{path} is missing: build the programs first (make build)")
    return str(path)


def program_has_option(option):
    """Whether the program's usage text names `option`."""
    result = subprocess.run([require_program(PROGRAM), "--help"], capture_output=True, text=True,
                            timeout=60, stdin=subprocess.DEVNULL)
    return option in result.stdout


def write_estimation_files(folder, estimates, variances):
    """One GEO-EAS estimation file per variable: x, estimate, variance."""
    names = []
    for k in range(estimates.shape[1]):
        frame = pd.DataFrame({"x": np.arange(estimates.shape[0], dtype=np.float32),
                              "estimate": estimates[:, k], "variance": variances[:, k]})
        name = f"est{k + 1}.dat"
        tavrine.write_geoeas(frame, Path(folder) / name, title=f"estimates of variable {k + 1}")
        names.append(name)
    return names


def write_parameter_file(folder, estimation_files, table_file, discretization):
    lines = ["Parameters for tavrine", "STAR", str(len(estimation_files))]
    for name in estimation_files:
        lines += [name, "2 3"]
    lines += [table_file, str(discretization), "tavrine.out"]
    (Path(folder) / "tavrine.par").write_text("\n".join(lines) + "\n")


def run_program(folder, options=()):
    """Runs tavrine on tavrine.par in `folder`; returns the completed process."""
    return subprocess.run([require_program(PROGRAM), *options, "tavrine.par"], cwd=folder,
                          capture_output=True, text=True, timeout=300)


def back_transform_by_program(folder, table, estimates, variances, discretization,
                              weights="density", threads=1):
    """The program's output text lines for these values (table a Table)."""
    table.write(str(Path(folder) / "table.trn"))
    names = write_estimation_files(folder, estimates, variances)
    write_parameter_file(folder, names, "table.trn", discretization)
    options = ["--threads", str(threads)] if threads != 1 else []
    if weights != "density":
        options += ["--integration", weights]
    result = run_program(folder, options)
    if result.returncode != 0 or "Finished" not in result.stdout:
        raise RuntimeError(f"tavrine failed ({result.returncode}): {result.stdout[-300:]}"
                           f"{result.stderr}")
    return read_output_fields(Path(folder) / "tavrine.out")


def read_output_fields(path):
    """The data lines of an output file as an (n, 2k) array of field texts."""
    with open(path, newline="") as file:
        lines = file.read().split("\r\n")
    assert lines[-1] == ""
    columns = int(lines[1])
    data = lines[2 + columns:-1]
    return np.array([line.split() for line in data], dtype=object).reshape(len(data), columns)


def g14_8_digits(text):
    """The value a G14.8 field stands for, as 8 significant digits."""
    if text in ("NaN", "Infinity", "-Infinity"):
        return text
    return eight_digits(float(text))


def eight_digits(value):
    """A value rounded to 8 significant digits from its exact binary value,
    as G14.8 rounds it; zero of either sign alike."""
    value = float(value)
    if np.isnan(value):
        return "NaN"
    if np.isinf(value):
        return "Infinity" if value > 0 else "-Infinity"
    return "%.7e" % (value + 0.0)


def same_as_program(fields, means, variances):
    """Where the library's float32 results and the program's fields differ."""
    mismatches = []
    columns = np.empty(fields.shape, dtype=object)
    columns[:, 0::2] = np.vectorize(eight_digits, otypes=[object])(means)
    columns[:, 1::2] = np.vectorize(eight_digits, otypes=[object])(variances)
    expected = np.vectorize(g14_8_digits, otypes=[object])(fields)
    for row, column in zip(*np.nonzero(columns != expected)):
        mismatches.append((row, column, fields[row, column], columns[row, column]))
    return mismatches
