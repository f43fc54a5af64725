// make_table: the table maker's operation (the same table, bit for bit, as
// the tavrine-table program on the same values). Built only when the
// library has it; otherwise the function says so when called.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <span>
#include <utility>
#include <vector>

#include "bindings.hpp"

#if __has_include("tavrine/table_maker.hpp")
#include "tavrine/table_maker.hpp"
#define TAVRINE_HAS_TABLE_MAKER 1
#endif

namespace py = pybind11;

namespace tavrine::python {

#ifdef TAVRINE_HAS_TABLE_MAKER
namespace {

using Floats = py::array_t<float, py::array::c_style>;

// `variables` holds one variable per row (k, n), so that each variable is a
// contiguous run of floats the table maker takes in place.
// A tail model as Python hands it over: (shape, bound, omega).
using TailArgument = std::optional<std::tuple<std::string, double, double>>;

std::optional<TailModel> tail_model(const TailArgument& argument) {
  if (!argument) return std::nullopt;
  const auto& [shape, bound, omega] = *argument;
  TailModel model;
  model.shape = shape == "power"        ? TailModel::Shape::power
                : shape == "hyperbolic" ? TailModel::Shape::hyperbolic
                                        : TailModel::Shape::linear;
  model.bound = bound;
  model.omega = omega;
  return model;
}

py::tuple make_table_arrays(const Floats& variables, const std::optional<Floats>& weights,
                            int classes, int quantiles, int min_class, double trim_low,
                            double trim_high,
                            const std::optional<std::pair<double, double>>& tails,
                            const TailArgument& lower_tail, const TailArgument& upper_tail) {
  if (variables.ndim() != 2) throw py::value_error("variables must be a (k, n) array");
  const auto k = static_cast<std::size_t>(variables.shape(0));
  const auto n = static_cast<std::size_t>(variables.shape(1));
  std::vector<std::span<const float>> columns;
  for (std::size_t j = 0; j < k; ++j) columns.emplace_back(variables.data() + j * n, n);
  std::span<const float> weight_values;
  if (weights) weight_values = {weights->data(), static_cast<std::size_t>(weights->size())};

  TableMakerOptions options;
  options.classes = classes;
  options.quantiles = quantiles;
  options.min_class = min_class;
  options.trim_low = trim_low;
  options.trim_high = trim_high;
  options.tails = tails;
  options.lower_tail = tail_model(lower_tail);
  options.upper_tail = tail_model(upper_tail);

  auto made = std::make_unique<MadeTable>();
  {
    py::gil_scoped_release unlocked;
    *made = make_table(columns, weight_values, options);
  }
  Table table = Table::from_values(made->variable_count, made->class_count,
                                   made->quantile_count, made->limits, made->limits,
                                   made->values);
  // The scores array owns the made table's scores: no copy.
  MadeTable* const held = made.release();
  py::capsule owner(held, [](void* p) { delete static_cast<MadeTable*>(p); });
  py::array_t<double> scores({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(k)},
                             held->scores.data(), owner);
  return py::make_tuple(std::move(table), scores);
}

}  // namespace

void bind_table_maker(py::module_& module) {
  module.def("make_table", &make_table_arrays, py::arg("variables").noconvert(),
             py::arg("weights").noconvert(),
             py::arg("classes"), py::arg("quantiles"), py::arg("min_class"),
             py::arg("trim_low"), py::arg("trim_high"), py::arg("tails"),
             py::arg("lower_tail"), py::arg("upper_tail"),
             "(Table, (n, k) float64 scores) from (k, n) float32 variables (see tavrine.make_table).");
  module.attr("has_table_maker") = true;
}

#else

void bind_table_maker(py::module_& module) { module.attr("has_table_maker") = false; }

#endif

}  // namespace tavrine::python
