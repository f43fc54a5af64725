// Change of support for Python: the block table of a point table's
// variable 1 (with the facts it is made from), its writing, the block
// anamorphosis over an array, a table file's support record, and tonnage,
// metal and mean grade above cut-offs over the deposit.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bindings.hpp"
#include "tavrine/support.hpp"

namespace py = pybind11;

namespace tavrine::python {
namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The kriging's block discretization as Python gives it: (gauss, points,
// nugget counted).
using KrigingArgument = std::tuple<bool, std::array<int, 3>, bool>;

// Joins the three counts with commas and puts "gauss:" in front when that flag is set: points {4,
// 4, 1} give "gauss:4,4,1" with it and "4,4,1" without. The nugget flag is not part of the text;
// the facts carry it under a key of their own.
std::string kriging_text(const KrigingDiscretization& kriging) {
  const auto& p = kriging.points;
  return std::string(kriging.gauss ? "gauss:" : "") + std::to_string(p[0]) + "," +
         std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The block table and its facts: (table, facts as a dict, the three titles).
py::tuple make_block_support_facts(const Table& point, std::optional<double> coefficient,
                                   std::optional<double> block_variance,
                                   std::optional<std::string> variogram,
                                   std::array<double, 3> block, std::array<int, 3> points,
                                   const KrigingArgument& kriging, const std::string& point_name) {
  // An argument given as None in Python arrives as an empty optional and is passed on empty, so
  // the library can tell "not given" from a number such as 0.
  BlockSupportOptions options;
  options.support_coefficient = coefficient;
  options.block_variance = block_variance;
  options.variogram = std::move(variogram);
  options.block = block;
  options.points = points;
  // The braces fill the struct by position, so the tuple's order (gauss, points, nugget counted)
  // has to stay in step with the struct's members and with the Python caller.
  options.kriging = {std::get<0>(kriging), std::get<1>(kriging), std::get<2>(kriging)};
  // Declared outside the block below so that the result outlives it; the optional stays empty
  // until the library has returned.
  std::optional<BlockSupport> made;
  {
    // Only C++ values are used while the GIL is released. If the library throws, leaving the block
    // takes the GIL back before pybind11 turns the exception into a Python one.
    py::gil_scoped_release unlocked;
    made = make_block_support(point, options, point_name);
  }
  // Building a dict makes Python objects, so this has to come after the block that released the
  // GIL.
  py::dict facts;
  facts["support_coefficient"] = made->coefficient;
  facts["mean"] = made->mean;
  facts["point_variance"] = made->point_variance;
  facts["block_variance"] = made->block_variance;
  facts["mean_correlation"] = made->mean_correlation;
  facts["kriging_covariance"] = made->kriging_covariance;
  facts["variogram"] = made->variogram;
  // The "variogram" key is there in either case, but the five keys set here exist only when a
  // variogram was used. Python code has to look at "variogram" before it reads them.
  if (made->variogram) {
    facts["variogram_sill"] = made->variogram_sill;
    facts["block"] = made->block;
    facts["block_points"] = made->points;
    facts["kriging_points"] = kriging_text(made->kriging);
    facts["kriging_nugget"] = made->kriging.nugget_in_block ? "in" : "out";
  }
  return py::make_tuple(made->table, facts, made->titles);
}

// A block table with its titles, written as tavrine-table writes it.
void write_block_table(const Table& table, const std::array<std::string, 3>& titles,
                       const std::string& path) {
  // Only the table and the titles come from Python; the facts are left at their defaults. Copying
  // the table is cheap, since copies share the loaded data.
  BlockSupport block{BlockSupportFacts{}, table, titles};
  py::gil_scoped_release unlocked;
  block.write(path);
}

// Keeps the shape of y and works on it as one flat run: a (2, 3) array gives a count of 6 and a
// (2, 3) result. The Doubles type makes this valid, as it converts other number types and layouts
// to contiguous row-major float64 first.
py::array_t<double> block_anamorphosis_array(const Table& point, double r, const Doubles& y) {
  py::array_t<double> values(y.request().shape);
  const auto count = static_cast<std::size_t>(y.size());
  const std::span<const double> in(y.data(), count);
  const std::span<double> out(values.mutable_data(), count);
  // Both spans are taken before this point, because asking numpy for its data needs the GIL. Being
  // declared last, the guard is destroyed first, so the GIL is held again if values has to be
  // dropped after an exception.
  py::gil_scoped_release unlocked;
  block_anamorphosis(point, r, in, out);
  return values;
}

// Gives None for a file without a record. Within a record the kriging covariance may itself be
// missing, and that element of the tuple is then None.
std::optional<std::tuple<double, std::optional<double>, std::string>> support_record(
    const std::string& path) {
  const std::optional<BlockSupportRecord> record = read_block_support(path);
  if (!record) return std::nullopt;
  return std::make_tuple(record->coefficient, record->kriging_covariance, record->text);
}

// (cut-offs, tonnage, metal, grade) as four float64 arrays.
py::tuple global_grade_tonnage_arrays(const Table& table, const std::vector<double>& cutoffs) {
  const std::vector<GradeTonnage> curve = global_grade_tonnage(table, cutoffs);
  // The arrays are sized by the curve that came back, not by the cut-offs passed in, so the loop
  // below stays within both.
  const auto count = static_cast<py::ssize_t>(curve.size());
  py::array_t<double> cutoff(count), tonnage(count), metal(count), grade(count);
  for (py::ssize_t k = 0; k < count; ++k) {
    cutoff.mutable_at(k) = curve[k].cutoff;
    tonnage.mutable_at(k) = curve[k].tonnage;
    metal.mutable_at(k) = curve[k].metal;
    grade.mutable_at(k) = curve[k].grade;
  }
  return py::make_tuple(cutoff, tonnage, metal, grade);
}

// ȳ and σ²_BK converted in place (float32 arrays); the count rejected.
std::size_t block_gaussian_arrays(double r, double covariance,
                                  py::array_t<float, py::array::c_style> estimates,
                                  py::array_t<float, py::array::c_style> variances) {
  // mutable_data throws when the array is not writeable, so a read-only array is refused before
  // any value is changed. The c_style flag makes the elements contiguous, which lets a span cover
  // an array of any shape.
  const std::span<float> e(estimates.mutable_data(), static_cast<std::size_t>(estimates.size()));
  const std::span<float> v(variances.mutable_data(), static_cast<std::size_t>(variances.size()));
  py::gil_scoped_release unlocked;
  return block_gaussian(r, covariance, e, v);
}

}  // namespace

void bind_support(py::module_& module) {
  // The py::arg names are matched to the C++ parameters by position, so reordering either list
  // alone would swap arguments. The three optional parameters accept None.
  module.def("make_block_support", &make_block_support_facts, py::arg("point"),
             py::arg("support_coefficient"), py::arg("block_variance"), py::arg("variogram"),
             py::arg("block"), py::arg("points"), py::arg("kriging"), py::arg("point_name"),
             "(Table, facts, titles) of the block table (see tavrine.make_block_table).");
  module.def("write_block_table", &write_block_table, py::arg("table"), py::arg("titles"),
             py::arg("path"),
             "Writes a block table with its support record (see "
             "tavrine.BlockSupport.write).");
  module.def("block_anamorphosis", &block_anamorphosis_array, py::arg("point"), py::arg("r"),
             py::arg("y"), "T_v(y) over an array (see tavrine.block_anamorphosis).");
  module.def("read_block_support", &support_record, py::arg("path"),
             "(r, kriging covariance, line) or None (see tavrine.read_block_support).");
  module.def("block_gaussian", &block_gaussian_arrays, py::arg("r"), py::arg("covariance"),
             py::arg("estimates"), py::arg("variances"),
             "Converts block kriging in place; the count rejected (see "
             "tavrine.block_gaussian).");
  module.def("global_grade_tonnage", &global_grade_tonnage_arrays, py::arg("table"),
             py::arg("cutoffs"),
             "(cut-offs, tonnage, metal, grade) arrays (see "
             "tavrine.global_grade_tonnage).");
}

}  // namespace tavrine::python
