# Runs the real tavrine and tavrine-table programs (TAVRINE_BUILD, default
# build/ of the source tree) on files written here, and reads what they write.

source_root <- function() {
  root <- Sys.getenv("TAVRINE_SOURCE", normalizePath(file.path(getwd(), "../../../.."),
                                                     mustWork = FALSE))
  if (!file.exists(file.path(root, "include/tavrine/tavrine.hpp")))
    skip("the tavrine source tree is not found (set TAVRINE_SOURCE)")
  root
}

program <- function(name) {
  path <- file.path(Sys.getenv("TAVRINE_BUILD", file.path(source_root(), "build")), name)
  if (!file.exists(path)) stop(path, " is missing: build the programs first (make build)")
  path
}

examples <- function(name) file.path(source_root(), "examples", name)

# Runs a program in `folder`; its standard output, stopping on failure.
run_program <- function(name, arguments, folder) {
  output <- withr::with_dir(folder, suppressWarnings(
    system2(program(name), arguments, stdout = TRUE, stderr = TRUE)))
  status <- attr(output, "status")
  if (!is.null(status) && status != 0)
    stop(name, " failed (", status, "): ", paste(output, collapse = "\n"))
  output
}

# A temporary folder, removed when the calling test ends.
temp_folder <- function(env = parent.frame()) withr::local_tempdir(.local_envir = env)

# The data lines of a program's output file as a matrix of field texts.
output_fields <- function(path) {
  lines <- readLines(path, warn = FALSE)
  columns <- as.integer(lines[2])
  data <- lines[-seq_len(2 + columns)]
  fields <- strsplit(trimws(data), " +")
  matrix(unlist(fields), nrow = length(data), byrow = TRUE)
}

# A value as G14.8 rounds it (8 significant digits from its exact binary
# value), a missing result as the program's -999.0.
eight_digits <- function(values) {
  values[is.na(values)] <- -999
  sprintf("%.7e", values + 0)
}

# The result columns (data.frame) against the program's fields.
expect_program_fields <- function(columns, fields) {
  expect_equal(dim(fields), c(nrow(columns), ncol(columns)))
  mine <- vapply(columns, eight_digits, character(nrow(columns)))
  theirs <- matrix(eight_digits(as.double(fields)), nrow = nrow(fields))
  expect_identical(unname(mine), theirs)
}

# A parameter file for tavrine: one estimation file per variable, estimate
# and variance in columns `columns`.
write_parameters <- function(folder, files, columns, table, discretization = 10) {
  lines <- c("Parameters for tavrine", "STAR", length(files))
  for (file in files) lines <- c(lines, file, columns)
  writeLines(c(lines, table, discretization, "tavrine.out"), file.path(folder, "tavrine.par"))
}
