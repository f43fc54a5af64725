// read_geoeas for pandas: the library's GEO-EAS reader (the program's own
// free-format rules), its values handed over as a float32 array, no copy.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>

#include "bindings.hpp"
#include "tavrine/geoeas.hpp"

namespace py = pybind11;

namespace tavrine::python {
namespace {

py::tuple read_geoeas_arrays(const std::string& path) {
  auto file = std::make_unique<GeoEasFile>();
  {
    py::gil_scoped_release unlocked;
    *file = read_geoeas(path);
  }
  const auto columns = static_cast<py::ssize_t>(file->names.size());
  const auto rows = static_cast<py::ssize_t>(file->values.size()) / columns;
  py::list names;
  for (const std::string& name : file->names) names.append(py::str(name));
  const py::str title(file->title);
  // The array owns the values through a capsule: no copy.
  GeoEasFile* const held = file.release();
  py::capsule owner(held, [](void* p) { delete static_cast<GeoEasFile*>(p); });
  py::array_t<float> values({rows, columns}, held->values.data(), owner);
  return py::make_tuple(title, names, values);
}

}  // namespace

void bind_geoeas(py::module_& module) {
  module.def("read_geoeas", &read_geoeas_arrays, py::arg("path"),
             "(title, names, (n, columns) float32 array) of a GEO-EAS file "
             "(see tavrine.read_geoeas).");
}

}  // namespace tavrine::python
