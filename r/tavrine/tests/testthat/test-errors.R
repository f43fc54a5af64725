# Every error is an R condition of class tavrine_error with the library's or
# the programs' own message.

test_that("misuse and bad files stop with the programs' messages", {
  folder <- temp_folder()
  table <- read_table(examples("table.trn"))
  estimates <- example_estimates()
  writeLines(c("not a table", "", "", "1 1 x"), file.path(folder, "bad.trn"))
  writeLines(c("short", "2", "a", "b", "1 2", "3"), file.path(folder, "short.dat"))
  writeLines(c("two samples", "1", "v", "1", "-999"), file.path(folder, "one.dat"))
  three <- c("e1", "e2", "e3")
  cases <- list(
    list(quote(read_table(file.path(folder, "none.trn"))), "no table file '.*none.trn'"),
    list(quote(read_table(file.path(folder, "bad.trn"))), "bad.trn"),
    list(quote(read_geoeas(file.path(folder, "short.dat"))),
         "short.dat:6: 2 values wanted, the line has 1"),
    list(quote(back_transform(estimates, table)), "the table is for 3 variable"),
    list(quote(back_transform(estimates, table, estimate = c("e1", "e2", "e4"),
                              variance = c("v1", "v2", "v3"))), "no column 'e4'"),
    list(quote(back_transform(estimates, table, "density", three, c("v1", "v2", "v3"))),
         "the density integration needs a discretization"),
    list(quote(back_transform(estimates, table, "exactly", three, c("v1", "v2", "v3"))),
         'integration must be "density", "equal" or "exact"'),
    list(quote(back_transform(estimates, table, "equal", three, c("v1", "v2", "v3"),
                              discretization = 0)), "discretization must be 1 or more"),
    list(quote(back_transform(as.matrix(estimates), table, estimate = three,
                              variance = c("v1", "v2", "v3"))), "estimates must be a data.frame"),
    list(quote(back_transform(estimates, "table.trn", estimate = three,
                              variance = c("v1", "v2", "v3"))), "table must be a tavrine table"),
    list(quote(unserialize(serialize(table, NULL))$counts), "no longer in memory"),
    list(quote(local_distribution(estimates, table, percentiles = 100, estimate = three,
                                  variance = c("v1", "v2", "v3"))),
         "percentiles must lie strictly between 0 and 100"),
    list(quote(local_distribution(estimates, table, list(`4` = 1), estimate = three,
                                  variance = c("v1", "v2", "v3"))),
         "cut-offs on variable 4: the table has 3 variable"),
    list(quote(make_table(estimates, c("e1", "e2", "e3", "v1"))), "columns must name 1 to 3"),
    list(quote(make_table(estimates, "e1", classes = 1.5)), "classes must be a whole number"),
    list(quote(make_table(estimates, "e1", lower_tail = list("hyperbolic", 0, 1))),
         'lower_tail must be list\\("linear", bound\\) or list\\("power", bound, omega\\)'),
    list(quote(write_geoeas(data.frame(a = "x"), file.path(folder, "a.dat"))),
         "column 'a' of data is not numeric"),
    list(quote(write_geoeas(data.frame(a = 1), file.path(folder, "no", "a.dat"))),
         "cannot open '.*a.dat' for writing")
  )
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], class = "tavrine_error", info = deparse1(case[[1]]))
})

test_that("the table maker's errors are tavrine-table's own messages", {
  folder <- temp_folder()
  samples <- data.frame(v = c(1, -999, 2, 3))
  write_geoeas(samples[1:2, , drop = FALSE], file.path(folder, "one.dat"))
  write_geoeas(samples, file.path(folder, "tails.dat"))
  runs <- list(
    list(c("--columns", "1", "-o", "t.trn", "one.dat"),
         quote(make_table(samples[1:2, , drop = FALSE], "v"))),
    list(c("--columns", "1", "--tails", "1.5,4", "-o", "t.trn", "tails.dat"),
         quote(make_table(samples, "v", tails = c(1.5, 4)))))
  for (run in runs) {
    output <- withr::with_dir(folder, suppressWarnings(system2(
      program("tavrine-table"), run[[1]], stdout = TRUE, stderr = TRUE)))
    expect_identical(attr(output, "status"), 1L)
    message <- sub("^tavrine-table: [^:]*: ", "", output[length(output)])
    error <- tryCatch(eval(run[[2]]), tavrine_error = identity)
    expect_s3_class(error, "tavrine_error")
    expect_identical(conditionMessage(error), message)
  }
})
