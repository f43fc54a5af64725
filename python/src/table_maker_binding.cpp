// make_table: the table maker's operation (the same table, bit for bit, as
// the tavrine-table program on the same values). Built only when the
// library has it; otherwise the function says so when called.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "bindings.hpp"

#if __has_include("tavrine/table_maker.hpp")
#include "tavrine/table_maker.hpp"
#define TAVRINE_HAS_TABLE_MAKER 1
#endif

namespace py = pybind11;

namespace tavrine::python {

#ifdef TAVRINE_HAS_TABLE_MAKER
namespace {

using Floats = py::array_t<float, 0>;

py::tuple make_table_arrays(const Floats& data, const py::object& weights, int classes,
                            int quantiles, int min_class, double trim_low, double trim_high,
                            const py::object& tails) {
  if (data.ndim() != 2) throw py::value_error("data must be an (n, k) array");
  const auto n = static_cast<std::size_t>(data.shape(0));
  const auto k = static_cast<std::size_t>(data.shape(1));
  // One contiguous column per variable.
  std::vector<std::vector<float>> columns(k, std::vector<float>(n));
  const auto view = data.unchecked<2>();
  for (std::size_t j = 0; j < k; ++j)
    for (std::size_t i = 0; i < n; ++i) columns[j][i] = view(i, j);
  std::vector<std::span<const float>> variables(columns.begin(), columns.end());
  std::vector<float> weight_values;
  if (!weights.is_none()) weight_values = weights.cast<std::vector<float>>();

  TableMakerOptions options;
  options.classes = classes;
  options.quantiles = quantiles;
  options.min_class = min_class;
  options.trim_low = trim_low;
  options.trim_high = trim_high;
  if (!tails.is_none()) options.tails = tails.cast<std::pair<double, double>>();

  auto made = [&] {
    py::gil_scoped_release unlocked;
    return make_table(variables, weight_values, options);
  }();
  py::array_t<double> scores({data.shape(0), data.shape(1)});
  std::copy(made.scores.begin(), made.scores.end(), scores.mutable_data());
  return py::make_tuple(made.table, scores);
}

}  // namespace

void bind_table_maker(py::module_& module) {
  module.def("make_table", &make_table_arrays, py::arg("data").noconvert(), py::arg("weights"),
             py::arg("classes"), py::arg("quantiles"), py::arg("min_class"),
             py::arg("trim_low"), py::arg("trim_high"), py::arg("tails"),
             "(Table, (n, k) float64 scores) from (n, k) float32 data (see tavrine.make_table).");
  module.attr("has_table_maker") = true;
}

#else

void bind_table_maker(py::module_& module) { module.attr("has_table_maker") = false; }

#endif

}  // namespace tavrine::python
