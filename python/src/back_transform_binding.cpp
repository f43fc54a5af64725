// back_transform for numpy arrays: each variable's column of an (n, k)
// float32 array is handed to the library in place (a column of a row-major
// array is a strided column), the results are written straight into the
// two new (n, k) arrays, and the GIL is released while the library works.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "bindings.hpp"
#include "tavrine/tavrine.hpp"

namespace py = pybind11;

namespace tavrine::python {
namespace {

// float32 arrays taken as they are: the caller converts once, beforehand.
using Floats = py::array_t<float, 0>;

// Steps between elements in floats; an array whose rows or columns do not
// start on a float boundary cannot be handed over in place.
std::ptrdiff_t float_step(const py::array& array, int axis) {
  const py::ssize_t bytes = array.strides(axis);
  if (bytes % static_cast<py::ssize_t>(sizeof(float)) != 0)
    throw py::value_error("the arrays' strides must be whole multiples of 4 bytes");
  return bytes / static_cast<py::ssize_t>(sizeof(float));
}

std::vector<Column> columns_of(const Floats& array) {
  std::vector<Column> columns;
  const std::ptrdiff_t down = float_step(array, 0);
  const std::ptrdiff_t across = float_step(array, 1);
  for (py::ssize_t k = 0; k < array.shape(1); ++k)
    columns.push_back({array.data() + k * across, static_cast<std::size_t>(array.shape(0)), down});
  return columns;
}

std::vector<OutputColumn> output_columns_of(Floats& array) {
  std::vector<OutputColumn> columns;
  const auto count = array.shape(1);
  for (py::ssize_t k = 0; k < count; ++k)
    columns.push_back({array.mutable_data() + k, static_cast<std::size_t>(array.shape(0)), count});
  return columns;
}

Integration integration_named(const std::string& name) {
  if (name == "density") return Integration::density;
  if (name == "equal") return Integration::equal;
  if (name == "exact") return Integration::exact;
  throw py::value_error("integration must be \"density\", \"equal\" or \"exact\", not \"" +
                        name + "\"");
}

struct Prepared {
  BackTransformOptions options;
  std::vector<Column> estimates, variances;
  Floats means, result_variances;
  std::vector<OutputColumn> mean_columns, variance_columns;
};

Prepared prepare(const Floats& estimates, const Floats& variances, int discretization,
                 const std::string& integration, int threads) {
  if (estimates.ndim() != 2 || variances.ndim() != 2)
    throw py::value_error("estimates and variances must be two-dimensional (n, k) arrays");
  Prepared prepared{{discretization, threads, Weights::density, integration_named(integration)},
                    columns_of(estimates),
                    columns_of(variances),
                    Floats({estimates.shape(0), estimates.shape(1)}),
                    Floats({estimates.shape(0), estimates.shape(1)}),
                    {},
                    {}};
  prepared.mean_columns = output_columns_of(prepared.means);
  prepared.variance_columns = output_columns_of(prepared.result_variances);
  return prepared;
}

std::pair<Floats, Floats> back_transform_arrays(const Table& table, const Floats& estimates,
                                                const Floats& variances, int discretization,
                                                const std::string& integration, int threads) {
  Prepared prepared = prepare(estimates, variances, discretization, integration, threads);
  {
    py::gil_scoped_release unlocked;
    back_transform(table, prepared.estimates, prepared.variances, prepared.mean_columns,
                   prepared.variance_columns, prepared.options);
  }
  return {std::move(prepared.means), std::move(prepared.result_variances)};
}

// The seconds the library itself takes on the same arrays, outputs made
// beforehand: what the Python door is measured against.
double library_seconds(const Table& table, const Floats& estimates, const Floats& variances,
                       int discretization, const std::string& integration, int threads) {
  Prepared prepared = prepare(estimates, variances, discretization, integration, threads);
  py::gil_scoped_release unlocked;
  const auto start = std::chrono::steady_clock::now();
  back_transform(table, prepared.estimates, prepared.variances, prepared.mean_columns,
                 prepared.variance_columns, prepared.options);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The local distributions' columns (cut-offs, percentiles) of (n, k)
// float32 arrays: their names and an (n, m) float32 array. The means and
// variances are integrated exactly on the way (the distributions need the
// same moments) and not returned.
std::pair<std::vector<std::string>, Floats> local_distribution_arrays(
    const Table& table, const Floats& estimates, const Floats& variances,
    const std::vector<std::pair<int, std::vector<float>>>& cutoffs,
    const std::vector<float>& percentiles, int threads) {
  Prepared prepared = prepare(estimates, variances, 1, "exact", threads);
  for (const auto& [variable, values] : cutoffs) prepared.options.cutoffs.push_back({variable, values});
  prepared.options.percentiles = percentiles;
  std::vector<std::string> names;
  try {
    names = distribution_column_names(table, prepared.options);
  } catch (const Error& error) {
    throw py::value_error(error.what());
  }
  Floats columns({estimates.shape(0), static_cast<py::ssize_t>(names.size())});
  std::vector<OutputColumn> outputs = output_columns_of(columns);
  {
    py::gil_scoped_release unlocked;
    back_transform(table, prepared.estimates, prepared.variances, prepared.mean_columns,
                   prepared.variance_columns, outputs, prepared.options);
  }
  return {names, std::move(columns)};
}

}  // namespace

void bind_back_transform(py::module_& module) {
  module.def("local_distribution", &local_distribution_arrays, py::arg("table"),
             py::arg("estimates").noconvert(), py::arg("variances").noconvert(),
             py::arg("cutoffs"), py::arg("percentiles"), py::arg("threads"),
             "Names and (n, m) float32 values of the cut-off and percentile columns "
             "(see tavrine.local_distribution).");
  module.def("back_transform", &back_transform_arrays, py::arg("table"),
             py::arg("estimates").noconvert(), py::arg("variances").noconvert(),
             py::arg("discretization"), py::arg("integration"), py::arg("threads"),
             "The library's back_transform on (n, k) float32 arrays (see tavrine.back_transform).");
  module.def("_library_seconds", &library_seconds, py::arg("table"),
             py::arg("estimates").noconvert(), py::arg("variances").noconvert(),
             py::arg("discretization"), py::arg("integration"), py::arg("threads"),
             "Seconds of the library's back_transform alone on these arrays (benchmarks).");
  module.def("thread_count", &thread_count, py::arg("threads"),
             "The number of threads a thread count of 0 (every processor) or more stands for.");
}

}  // namespace tavrine::python
