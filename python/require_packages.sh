#!/bin/sh
# Makes sure Debian's python3 has what the Python package is built and tested
# with: installs the missing Debian packages when run as root, otherwise
# names them and fails (tools/require_debian_packages.sh).
python=${PYTHON:-/usr/bin/python3}
missing=""
need() {  # package, then a Python statement that fails without it
  "$python" -c "$2" >/dev/null 2>&1 || missing="$missing $1"
}
need python3-pybind11 "import pybind11"
need python3-numpy "import numpy"
need python3-pandas "import pandas"
need python3-matplotlib "import matplotlib"
need python3-dask "import dask.dataframe"
need python3-distributed "import distributed"
need python3-pytest "import pytest"
need python3-setuptools "import setuptools"
need python3-dev "import os, sysconfig; assert os.path.exists(os.path.join(sysconfig.get_paths()['include'], 'Python.h'))"
need python3-venv "import ensurepip"
exec sh "$(dirname "$0")/../tools/require_debian_packages.sh" "the Python package" $missing
