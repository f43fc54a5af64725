#!/bin/sh
# Installs the Debian packages named after WHAT (those found missing) when
# run as root, without their recommendations; otherwise names them and
# fails. Nothing comes from any other package registry.
#   sh tools/require_debian_packages.sh WHAT [PACKAGE]...
what=$1
shift
[ $# -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "installing Debian packages: $*"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" </dev/null
else
  echo "$what needs these Debian packages: $*" >&2
  echo "install them as root: apt-get install $*" >&2
  exit 1
fi
