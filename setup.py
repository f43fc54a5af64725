"""Builds the tavrine Python package.

The numerical core is compiled by CMake exactly as for the program (the same
flags, no contraction into fused multiply-adds, no fast-math), only as
position-independent code; the extension is then linked against that static
library, so that the package's numbers are the program's to the last bit.
Nothing is downloaded: pybind11, numpy and setuptools come from the system.
"""
import os
import subprocess
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent
BUILD_BASE = "build/python"

HEADERS = sorted(str(path) for folder in ("include", "src", "python/src")
                 for path in (ROOT / folder).rglob("*.hpp"))


def needs_recompile(obj, src):
    """An extension file is compiled again when it or any header is newer
    than its object (the extension includes the core's headers too)."""
    if not os.path.exists(obj):
        return True
    newest = max(os.path.getmtime(path) for path in [src] + HEADERS)
    return os.path.getmtime(obj) < newest


# The extension's files two at a time.
ParallelCompile("TAVRINE_JOBS", default=2, needs_recompile=needs_recompile).install()


class CMakeCoreBuild(build_ext):
    """Builds the core library with CMake before the extension is linked."""

    def run(self):
        core_dir = ROOT / BUILD_BASE / "core"
        jobs = os.environ.get("TAVRINE_JOBS", "2")
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(core_dir), "-DCMAKE_BUILD_TYPE=Release",
             "-DTAVRINE_TESTS=OFF", "-DCMAKE_POSITION_INDEPENDENT_CODE=ON"],
            check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(core_dir), "--target", "tavrine_core", "-j", jobs],
                       check=True)
        core_library = str(core_dir / "libtavrine_core.a")
        for extension in self.extensions:
            extension.extra_objects = [core_library]
            # A changed core or header relinks the extension.
            extension.depends = [core_library] + HEADERS
        # Always relinked; each file is compiled again only when needed.
        self.force = True
        super().run()


core_extension = Pybind11Extension(
    "tavrine._core",
    sorted(str(path.relative_to(ROOT)) for path in (ROOT / "python" / "src").glob("*.cpp")),
    include_dirs=[str(ROOT / "include"), str(ROOT / "src")],
    cxx_std=20,
    extra_compile_args=["-ffp-contract=off", "-fno-math-errno"],
    extra_link_args=["-pthread"],
)

setup(
    name="tavrine",
    version="1.5.0",
    description="Back-transformation of Gaussian kriging results through a conditional "
                "transformation table",
    package_dir={"": "python"},
    packages=["tavrine"],
    ext_modules=[core_extension],
    cmdclass={"build_ext": CMakeCoreBuild},
    options={"build": {"build_base": BUILD_BASE}},
    python_requires=">=3.9",
    install_requires=["numpy", "pandas"],
    extras_require={"dask": ["dask", "distributed"], "plot": ["matplotlib"]},
    zip_safe=False,
)
