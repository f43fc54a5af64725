# The Debian packages the R package needs are installed when missing, without
# their recommendations.

test_that("missing packages are installed as root with --no-install-recommends", {
  folder <- temp_folder()
  fake <- function(name, script) {
    path <- file.path(folder, name)
    writeLines(c("#!/bin/sh", script), path)
    Sys.chmod(path, "755")
  }
  log <- file.path(folder, "apt-get.log")
  fake("apt-get", sprintf('echo "$@" >> "%s"', log))
  fake("id", "echo 0")
  fake("dpkg-query", "exit 1")  # nothing installed
  path <- paste(folder, Sys.getenv("PATH"), sep = .Platform$path.sep)
  status <- withr::with_envvar(c(PATH = path), system2(
    "sh", file.path(source_root(), "r", "require_packages.sh"), stdout = FALSE))
  expect_identical(status, 0L)
  calls <- readLines(log)
  expect_identical(calls[1], "update -qq")
  expect_identical(calls[2], paste("install -y -qq --no-install-recommends r-base-dev",
                                   "r-cran-rcpp r-cran-testthat r-cran-gstat r-cran-sp"))
})
