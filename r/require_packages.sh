#!/bin/sh
# Makes sure R has what the R package is built and tested with: installs the
# missing Debian packages when run as root, otherwise names them and fails.
# Nothing comes from any other package registry.
missing=""
for package in r-base-dev r-cran-rcpp r-cran-testthat r-cran-gstat r-cran-sp; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "installing Debian packages:$missing"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing </dev/null
else
  echo "the R package needs these Debian packages:$missing" >&2
  echo "install them as root: apt-get install$missing" >&2
  exit 1
fi
