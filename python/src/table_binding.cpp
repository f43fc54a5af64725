// tavrine.Table: a loaded transformation table, read only. Its limits and
// rows are numpy views on the table's own memory (no copy), kept alive by
// the Table object and marked read only.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bindings.hpp"
#include "tavrine/tavrine.hpp"

namespace py = pybind11;

namespace tavrine::python {
namespace {

// A read-only numpy view of `values` whose memory `owner` keeps alive.
py::array_t<float> read_only_view(std::span<const float> values, std::vector<py::ssize_t> shape,
                                  const py::object& owner) {
  // Passing an owner makes numpy point at the given memory and hold a reference to the owner;
  // without one, pybind11 would copy the values. The view therefore stays valid after the caller
  // has dropped the table.
  py::array_t<float> view(shape, values.data(), owner);
  // With an owner that is not an array, pybind11 marks the view writeable. The memory belongs to a
  // table that its copies and running threads share, so writing has to be turned off here.
  view.attr("setflags")(py::arg("write") = false);
  return view;
}

// The class-limit lists the table keeps: variable 1's, and variable 2's
// when the table has two variables or more. (Variable 3's list in a table
// file is never used, and is not kept.)
int kept_limit_lists(const Table& table) { return table.variable_count() >= 2 ? 2 : 1; }

// Takes the Python object, not a Table reference, because the views need that object as their
// owner.
py::tuple limits_of(const py::object& self) {
  const Table& table = self.cast<const Table&>();
  const int lists = kept_limit_lists(table);
  py::tuple limits(lists);
  // Variables count from 1 and tuple entries from 0: a table of three variables has two lists,
  // variable 1's at limits[0] and variable 2's at limits[1].
  for (int variable = 1; variable <= lists; ++variable) {
    const std::span<const float> list = table.limits(variable);
    limits[variable - 1] =
        read_only_view(list, {static_cast<py::ssize_t>(list.size())}, self);
  }
  return limits;
}

// The values lie row after row, which is numpy's default layout, so a shape is enough and no
// strides are given. With 5 quantiles, value 3 of row index 2 is element 2 * 5 + 3 = 13 of the
// flat values.
py::array_t<float> rows_of(const py::object& self) {
  const Table& table = self.cast<const Table&>();
  return read_only_view(table.values(), {table.row_count(), table.quantile_count()}, self);
}

// A table's floats as bytes, for pickling.
py::bytes to_bytes(std::span<const float> values) {
  // Copies the floats' raw bytes, 4 for each, so they come back bit for bit with no rounding
  // through text. The byte order is the machine's own.
  return py::bytes(reinterpret_cast<const char*>(values.data()), values.size_bytes());
}

std::vector<float> from_bytes(const py::bytes& bytes) {
  const std::string_view text = bytes;
  // The division rounds down, so bytes that do not fill a whole float are left out: 10 bytes give
  // 2 floats, and the copy below takes 8 bytes.
  std::vector<float> values(text.size() / sizeof(float));
  // Copied, not read through a float pointer, because a byte string does not promise a float's
  // alignment.
  std::memcpy(values.data(), text.data(), values.size() * sizeof(float));
  return values;
}

// The rows may have any shape: the flags turn them into contiguous row-major float32, and only the
// flat run of values is passed on. Whether their number fits the counts is left to the checks in
// Table::from_values.
Table from_arrays(int variable_count, int class_count, int quantile_count,
                  const std::vector<float>& limits1, const std::vector<float>& limits2,
                  const py::array_t<float, py::array::c_style | py::array::forcecast>& rows) {
  return Table::from_values(variable_count, class_count, quantile_count, limits1, limits2,
                            std::span<const float>(rows.data(), static_cast<std::size_t>(rows.size())));
}

// A table of 3 variables, 10 classes and 5 quantiles reads "<tavrine.Table: 3 variables, 10
// classes, 5 quantiles>".
std::string describe(const Table& table) {
  return "<tavrine.Table: " + std::to_string(table.variable_count()) + " variables, " +
         std::to_string(table.class_count()) + " classes, " +
         std::to_string(table.quantile_count()) + " quantiles>";
}

}  // namespace

void bind_table(py::module_& module) {
  // Binds the static C++ function directly; a tavrine::Error it throws reaches Python as the
  // exception class that bind_errors registers.
  module.def("read_table", &Table::read, py::arg("path"),
             "Loads a table file with the program's own reader (see tavrine.read_table).");

  py::class_<Table>(module, "Table", R"doc(
A conditional transformation table, read only.

Made by ``tavrine.read_table``, ``tavrine.make_table`` or
``Table.from_values``. Row 1 serves variable 1; rows 2 .. classes + 1 serve
variable 2, one per class of variable 1; the next classes**2 rows serve
variable 3, one per pair of classes (variable 2's class running fastest).
Value k of a row (from 0) belongs to cumulative probability
k / (quantiles - 1).

Attributes
----------
counts : tuple of int
    (variables, classes, quantiles).
limits : tuple of numpy.ndarray
    The upper class limits (Gaussian units, float32, read only): variable
    1's, and variable 2's for a table of two or three variables.
rows : numpy.ndarray
    float32 array of shape (row count, quantiles), read only.
passthrough : bool
    True when variable 1's Gaussian values are averaged as they stand (its
    first and last limits differ from variable 2's by more than 0.001 in all).
)doc")
      .def_static("from_values", &from_arrays, py::arg("variables"), py::arg("classes"),
                  py::arg("quantiles"), py::arg("limits1"), py::arg("limits2"), py::arg("rows"),
                  R"doc(
A table from its parts, with the checks and the pass-through rule of a table file.

Parameters
----------
variables, classes, quantiles : int
    The counts, as on lines 4 to 6 of a table file.
limits1, limits2 : sequence of float
    Up to classes - 1 class limits of variables 1 and 2 (limits2 is not
    used for one variable).
rows : array_like
    The rows' values, row after row (any shape; taken as float32).

Returns
-------
Table

Raises
------
tavrine.Error
    (a ValueError) when the parts do not make a table.
)doc")
      .def_property_readonly("counts",
                             [](const Table& table) {
                               return py::make_tuple(table.variable_count(), table.class_count(),
                                                     table.quantile_count());
                             })
      .def_property_readonly("limits", &limits_of)
      .def_property_readonly("rows", &rows_of)
      .def_property_readonly("passthrough", &Table::first_variable_passthrough)
      .def_property_readonly(
          "names",
          [](const Table& table) {
            // The tuple is made at its full length and then filled by index, so a table without
            // names gives an empty tuple, not None.
            py::tuple names(table.variable_names().size());
            for (std::size_t k = 0; k < table.variable_names().size(); ++k) {
              names[k] = py::str(table.variable_names()[k]);
            }
            return names;
          },
          "The variables' names a table made by tavrine-table records; () for a table "
          "without them.")
      .def("write",
           [](const Table& table, const py::object& path, const std::string& title) {
             // os.fspath accepts a str or a path object and raises TypeError for other types such
             // as numbers. It runs Python code, so it has to finish, with its result copied into a
             // C++ string, before the GIL is released.
             const auto name = py::module_::import("os").attr("fspath")(path).cast<std::string>();
             py::gil_scoped_release unlocked;
             table.write(name, title);
           },
           py::arg("path"), py::arg("title") = "tavrine table", R"doc(
Writes the table as a file that tavrine reads back to the same bits.

Parameters
----------
path : str or os.PathLike
    The file to write (replaced when it exists).
title : str, optional
    The file's first line.

Raises
------
tavrine.Error
    (a ValueError) when the file cannot be written.
)doc")
      .def("__repr__", &describe)
      .def(py::pickle(
          [](const Table& table) {
            // Stands in for variable 2's limits in a table of one variable, which keeps no such
            // list. The state then still has six entries, and the rows stay at index 5.
            const std::span<const float> none;
            // The order here is the format of the pickle: three counts, two limit lists, then the
            // rows. The function below reads the entries by index, so both have to change
            // together, and a new order would make existing pickles unreadable.
            return py::make_tuple(table.variable_count(), table.class_count(),
                                  table.quantile_count(), to_bytes(table.limits(1)),
                                  to_bytes(table.variable_count() >= 2 ? table.limits(2) : none),
                                  to_bytes(table.values()));
          },
          [](const py::tuple& state) {
            // Rebuilds through from_values, so the state goes through the same checks as a table
            // file. The pass-through setting is not stored, because from_values applies its rule
            // again to the same limits.
            return Table::from_values(state[0].cast<int>(), state[1].cast<int>(),
                                      state[2].cast<int>(), from_bytes(state[3].cast<py::bytes>()),
                                      from_bytes(state[4].cast<py::bytes>()), from_bytes(state[5]));
          }));
}

}  // namespace tavrine::python
