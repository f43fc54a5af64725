# The R door against the console program, on the same data.
#
#   Rscript bench/r_bench.R PROGRAM [LOCATIONS] [ROUNDS]
#
# For one variable (gstat's case: a table of 1001 values from 3,000
# lognormal samples) and for three related variables (5 classes, 1001
# values per row), LOCATIONS locations (default 1,000,000): the program's
# run on estimation files (reading them, writing its output file) against
# tavrine::back_transform on a data.frame of the same values, R's own work
# counted (the columns taken from the data.frame and rounded to 32 bits, the
# results widened and added as columns). Both integrate exactly and use
# every core; runs alternate, the best of ROUNDS is kept. Checks that both
# give the same results to the program's 8 digits on the first 10,000
# locations.
library(tavrine)

arguments <- commandArgs(trailingOnly = TRUE)
program <- normalizePath(arguments[1])
locations <- if (length(arguments) >= 2) as.integer(arguments[2]) else 1000000L
rounds <- if (length(arguments) >= 3) as.integer(arguments[3]) else 3L
as_float32 <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4,
                                  n = length(x))

samples_of <- function(n) {
  g <- rnorm(n)
  c <- 0.6 * g + 0.8 * rnorm(n)
  data.frame(grade = exp(g), copper = exp(0.5 * c), zinc = 100 * exp(0.5 * c + 0.5 * g + 0.7 * rnorm(n)))
}

run_case <- function(name, variables) {
  folder <- tempfile("r_bench")
  dir.create(folder)
  on.exit(unlink(folder, recursive = TRUE))
  set.seed(2026)
  columns <- c("grade", "copper", "zinc")[seq_len(variables)]
  table <- make_table(samples_of(3000), columns, quantiles = 1001)$table
  write_table(table, file.path(folder, "table.trn"))
  frame <- data.frame(x = seq_len(locations))
  for (k in seq_len(variables)) {
    frame[[paste0("e", k)]] <- as_float32(rnorm(locations))
    frame[[paste0("v", k)]] <- as_float32(runif(locations, 0.05, 1))
    write_geoeas(frame[c("x", paste0("e", k), paste0("v", k))],
                 file.path(folder, sprintf("est%d.dat", k)))
  }
  parameters <- c("Parameters for tavrine", "STAR", variables)
  for (k in seq_len(variables)) parameters <- c(parameters, sprintf("est%d.dat", k), "2 3")
  writeLines(c(parameters, "table.trn", "1", "tavrine.out"), file.path(folder, "tavrine.par"))
  estimate <- paste0("e", seq_len(variables))
  variance <- paste0("v", seq_len(variables))

  program_seconds <- r_seconds <- double(0)
  for (round in seq_len(rounds + 1)) {  # the first round warms up
    start <- Sys.time()
    old <- setwd(folder)
    status <- system2(program, c("--integration", "exact", "tavrine.par"), stdout = FALSE)
    setwd(old)
    program_seconds <- c(program_seconds, as.double(Sys.time() - start, units = "secs"))
    if (status != 0) stop("the program failed")
    start <- Sys.time()
    result <- back_transform(frame, table, "exact", estimate = estimate, variance = variance)
    r_seconds <- c(r_seconds, as.double(Sys.time() - start, units = "secs"))
  }
  program_time <- min(program_seconds[-1])
  r_time <- min(r_seconds[-1])

  lines <- readLines(file.path(folder, "tavrine.out"), n = 2 + 2 * variables + 10000)
  fields <- strsplit(trimws(lines[-seq_len(2 + 2 * variables)]), " +")
  theirs <- sprintf("%.7e", as.double(unlist(fields)))
  mine <- result[seq_len(10000), paste0(c("mean_", "variance_"), rep(seq_len(variables),
                                                                      each = 2))]
  mine <- sprintf("%.7e", as.vector(t(as.matrix(mine))))
  cat(sprintf(paste("%s, %d locations: program %.3f s, R back_transform %.3f s (%.2fx the",
                    "program), %s\n"), name, locations, program_time, r_time,
              r_time / program_time,
              if (identical(mine, theirs)) "the same results" else "RESULTS DIFFER"))
}

cat(sprintf("r_bench: %d threads\n", tavrine:::.thread_count(0L)))
run_case("one variable", 1)
run_case("three variables", 3)
