# The meuse example runs from start to end and draws its maps.

test_that("the meuse example runs", {
  skip_if_not_installed("gstat")
  skip_if_not_installed("sp")
  script <- file.path(source_root(), "examples", "r", "meuse.R")
  folder <- temp_folder()
  libraries <- paste(.libPaths(), collapse = .Platform$path.sep)
  output <- withr::with_envvar(c(R_LIBS = libraries), suppressWarnings(system2(
    file.path(R.home("bin"), "Rscript"), c(shQuote(script), shQuote(folder)), stdout = TRUE,
    stderr = TRUE, timeout = 120)))
  expect_null(attr(output, "status"), info = paste(output, collapse = "\n"))
  expect_match(output, "cells with zinc above 720 ppm more likely than not: [0-9]+ of 3103",
               all = FALSE)
  expect_true(file.size(file.path(folder, "meuse.png")) > 10000)
})
