#!/bin/sh
# Makes sure R has what the R package is built and tested with: installs the
# missing Debian packages when run as root, otherwise names them and fails
# (tools/require_debian_packages.sh).
missing=""
for package in r-base-dev r-cran-rcpp r-cran-testthat r-cran-gstat r-cran-sp; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
exec sh "$(dirname "$0")/../tools/require_debian_packages.sh" "the R package" $missing
