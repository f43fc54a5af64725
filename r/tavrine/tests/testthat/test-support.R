# Block tables as tavrine-table --support makes them, and tonnage, metal and
# mean grade above cut-offs over the deposit and summed over locations.

# The options of one block table, for the program and for make_block_table.
block_cases <- list(
  list(options = c("--variogram", "0.1 Nug + 0.9 Sph(600)", "--block", "100,100"),
       arguments = list(variogram = "0.1 Nug + 0.9 Sph(600)", block = c(100, 100))),
  list(options = c("--variogram", "0.6 Exp(200, 100) + 0.2 Nug", "--block", "40,20,5",
                   "--block-points", "4,3,2", "--kriging-points", "3,3", "--kriging-nugget",
                   "in"),
       arguments = list(variogram = "0.6 Exp(200, 100) + 0.2 Nug", block = "40,20,5",
                        block_points = c(4, 3, 2), kriging_points = c(3, 3),
                        kriging_nugget = "in")),
  list(options = c("--support-coefficient", "0.75"),
       arguments = list(support_coefficient = 0.75)),
  list(options = c("--block-variance", "12.5"), arguments = list(block_variance = 12.5)))

test_that("make_block_table writes tavrine-table --support's file byte for byte", {
  folder <- temp_folder()
  file.copy(examples("table.trn"), folder)
  for (case in block_cases) {
    info <- paste(case$options, collapse = " ")
    run_program("tavrine-table", c("--support", "table.trn", shQuote(case$options), "-o",
                                   "program.trn"), folder)
    block <- withr::with_dir(folder, do.call(make_block_table, c(
      list("table.trn"), case$arguments, list(path = "r.trn"))))
    bytes <- function(name) readBin(file.path(folder, name), "raw", 1e6)
    expect_identical(bytes("r.trn"), bytes("program.trn"), info = info)
    expect_identical(block$rows, read_table(file.path(folder, "program.trn"))$rows, info = info)
    record <- read_block_support(file.path(folder, "r.trn"))
    expect_identical(record$text, block$support$titles[3], info = info)
    expect_equal(record$support_coefficient, block$support$support_coefficient, tolerance = 1e-15)
    expect_identical(is.null(record$kriging_covariance), is.null(block$support$variogram))
    write_table(block, file.path(folder, "again.trn"))  # the support record kept
    expect_identical(bytes("again.trn"), bytes("program.trn"), info = info)
  }
  expect_null(read_block_support(examples("table.trn")))
})

test_that("the block table's facts and anamorphosis hold the model", {
  table <- read_table(examples("table.trn"))
  block <- make_block_table(table, variogram = "0.1 Nug + 0.9 Sph(600)", block = c(100, 100))
  support <- block$support
  expect_identical(block$counts, c(1L, 1L, 4097L))
  expect_lt(support$block_variance, support$point_variance)
  expect_identical(support$block_points, c(5L, 5L, 1L))
  expect_identical(support$kriging_points, "gauss:4")
  expect_output(print(block), "block support of variable 1: r 0.89240344")
  # T_v has the point mean; at r = 1 it is T itself, at the row's ends too.
  same <- make_block_table(table, support_coefficient = 1)
  expect_equal(same$support$block_variance, same$support$point_variance, tolerance = 1e-12)
  expect_equal(global_grade_tonnage(block, -1e9)$metal, support$mean, tolerance = 1e-7)
  rows <- table$rows
  y <- matrix(c(-Inf, NA, Inf, qnorm(0.5)), 2)
  values <- block_anamorphosis(table, 1, y)
  expect_identical(dim(values), dim(y))
  expect_identical(values[c(1, 2, 3)], c(rows[1, 1], NA, rows[1, ncol(rows)]))
  expect_equal(values[4], rows[1, (ncol(rows) + 1) / 2], tolerance = 1e-9)
  # T_v(Y) has the point mean and the block variance (the midpoint rule in p).
  v <- block_anamorphosis(table, support$support_coefficient, qnorm((1:4000 - 0.5) / 4000))
  expect_equal(mean(v), support$mean, tolerance = 1e-4)
  expect_equal(mean(v^2) - mean(v)^2, support$block_variance, tolerance = 2e-3)
})

test_that("block_gaussian converts a block kriging as tavrine --block-kriging does", {
  folder <- temp_folder()
  file.copy(examples("table.trn"), folder)
  block <- withr::with_dir(folder, make_block_table(
    "table.trn", variogram = "0.1 Nug + 0.9 Sph(600)", block = c(100, 100), path = "block.trn"))
  covariance <- block$support$kriging_covariance
  set.seed(31)
  kriged <- data.frame(x = 1:200, var1.pred = as_float32(rnorm(200, sd = 0.8)),
                       var1.var = as_float32(runif(200, 0, covariance)))
  kriged$var1.var[3:4] <- c(covariance + 0.01, -0.5)  # beyond C, and below 0 for Y_v: counted
  kriged$var1.pred[5] <- -999  # the kriging's missing value: not counted
  write_geoeas(kriged, file.path(folder, "blocks.dat"))
  write_parameters(folder, "blocks.dat", "2 3", "block.trn")
  output <- run_program("tavrine", c("--block-kriging", "--integration", "exact", "--cutoffs",
                                     "1,3", "tavrine.par"), folder)
  expect_true(any(grepl("warning: 2 locations were rejected", output)))
  expect_warning(converted <- block_gaussian(kriged, block), "^2 location\\(s\\) rejected")
  expect_true(all(is.na(converted$block.pred[3:5]) & is.na(converted$block.var[3:5])))
  expect_identical(suppressWarnings(block_gaussian(
    kriged, read_block_support(file.path(folder, "block.trn")))), converted)
  results <- local_distribution(back_transform(converted, block, estimate = "block.pred",
                                               variance = "block.var"),
                                block, c(1, 3), estimate = "block.pred", variance = "block.var")
  expect_program_fields(results[, -(1:5)], output_fields(file.path(folder, "tavrine.out")))
})

test_that("global_grade_tonnage on a row worked by hand", {
  # Values 0, 1, 5 at p = 0, 1/2, 1: Z uniform on [0, 1] and on [1, 5], half
  # the deposit each.
  path <- file.path(temp_folder(), "row.trn")
  writeLines(c("by hand", "", "", "1", "1", "3", "0", "1", "5"), path)
  curve <- global_grade_tonnage(read_table(path), c(-1, 0.5, 2, 6))
  expect_identical(names(curve), c("cutoff", "tonnage", "metal", "grade"))
  expect_identical(curve$cutoff, c(-1, 0.5, 2, 6))
  expect_equal(curve$tonnage, c(1, 0.75, 0.375, 0), tolerance = 1e-12)
  expect_equal(curve$metal, c(1.75, 0.1875 + 1.5, 21 / 16, 0), tolerance = 1e-12)
  expect_equal(curve$grade, c(1.75, 2.25, 3.5, NA), tolerance = 1e-12)
})

test_that("grade_tonnage sums locations worked by hand, rejected ones nowhere", {
  results <- data.frame(
    prob_1_0.5 = c(0.8, 0.4, NA, 1), mean_1_above_1_0.5 = c(2, 1.5, NA, 4),
    prob_1_2 = c(0.5, 1e-12, NA, 0.25), mean_1_above_1_2 = c(3, NA, NA, 6),
    tons = c(10, 20, 30, 40))
  expect_warning(curve <- grade_tonnage(results, c(0.5, 2), tonnage = "tons"),
                 "1 of 4 locations were rejected")
  expect_identical(curve$cutoff, c(0.5, 2))
  expect_equal(curve$tonnage, c(8 + 8 + 40, 5 + 2e-11 + 10), tolerance = 1e-15)
  expect_equal(curve$metal, c(16 + 12 + 160, 15 + 60), tolerance = 1e-15)
  expect_equal(curve$grade, curve$metal / curve$tonnage)
  expect_identical(attr(curve, "total_tonnage"), 70)
  expect_identical(attr(curve, "rejected"), 1L)
  # One tonnage for all; the program's output file's names and -999.
  each <- suppressWarnings(grade_tonnage(results, 2, tonnage = 1))
  expect_equal(c(each$tonnage, each$metal), c(0.75 + 1e-12, 3 * 0.5 + 6 * 0.25))
  names(results)[1:4] <- c("TAVRINE Prob: 1 >= 0.5", "TAVRINE Mean: 1 | 1 >= 0.5",
                           "TAVRINE Prob: 1 >= 2", "TAVRINE Mean: 1 | 1 >= 2")
  results[is.na(results)] <- -999
  expect_identical(suppressWarnings(grade_tonnage(results, c(0.5, 2), "tons")), curve)
})

test_that("grade_tonnage finds local_distribution's columns", {
  table <- read_table(examples("table.trn"))
  estimates <- example_estimates()[1:50, ]
  three <- list(estimate = c("e1", "e2", "e3"), variance = c("v1", "v2", "v3"))
  results <- do.call(local_distribution, c(list(estimates, table, cutoffs = c(0.1, 1e-5, 2)),
                                           three))
  expect_warning(curve <- grade_tonnage(results, c(1e-5, 0.1), tonnage = 2),
                 "1 of 50 locations were rejected")
  expect_equal(curve$tonnage, 2 * c(sum(results$prob_1_1e.05, na.rm = TRUE),
                                    sum(results$prob_1_0.1, na.rm = TRUE)))
  expect_equal(curve$metal[2], 2 * sum(results$prob_1_0.1 * results$mean_1_above_1_0.1,
                                       na.rm = TRUE))
})

test_that("block support and grade-tonnage errors are conditions with the library's messages", {
  folder <- temp_folder()
  file.copy(examples("table.trn"), folder)
  table <- read_table(examples("table.trn"))
  # The program's message for the same options, without its name.
  program_message <- function(options) {
    output <- withr::with_dir(folder, suppressWarnings(system2(
      program("tavrine-table"), c("--support", "table.trn", shQuote(options), "-o", "b.trn"),
      stdout = TRUE, stderr = TRUE)))
    expect_identical(attr(output, "status"), 1L)
    sub("^tavrine-table: ", "", output[length(output)])
  }
  same <- list(
    list(c("--support-coefficient", "1.5"), quote(make_block_table(table, 1.5))),
    list(c("--support-coefficient", "0"), quote(make_block_table(table, 0))),
    list(c("--block-variance", "100"), quote(make_block_table(table, block_variance = 100))),
    list(c("--variogram", "0.1 Nug + 0.9 Sfr(600)", "--block", "10,10"),
         quote(make_block_table(table, variogram = "0.1 Nug + 0.9 Sfr(600)", block = c(10, 10)))))
  for (case in same) {
    error <- tryCatch(eval(case[[2]]), tavrine_error = identity)
    expect_s3_class(error, "tavrine_error")
    expect_identical(conditionMessage(error), program_message(case[[1]]))
  }
  results <- data.frame(prob_1_1 = c(0.5, 0.2), mean_1_above_1_1 = c(2, NA))
  cases <- list(
    list(quote(make_block_table(table, 0.9, 10)), "give exactly one of a support coefficient"),
    list(quote(make_block_table(table)), "give exactly one of a support coefficient"),
    list(quote(make_block_table(table, variogram = "1 Sph(100)")),
         "a variogram needs the block's size"),
    list(quote(make_block_table(table, 0.9, block = c(1, 1))), "go with a variogram"),
    list(quote(make_block_table(table, variogram = "1 Sph(100)", block = 1,
                                kriging_points = "gauss:8")), "takes N from 3 to 6"),
    list(quote(make_block_table("none.trn", 0.9)), "no table file 'none.trn'"),
    list(quote(block_anamorphosis(table, 1.2, 0)), "r must lie in \\(0, 1\\]"),
    list(quote(global_grade_tonnage(table, c(1, Inf))), "cutoffs must be finite numbers"),
    list(quote(block_gaussian(results, make_block_table(table, 0.9))),
         "block kriging needs the kriging's block covariance"),
    list(quote(grade_tonnage(results, 2)), "no columns prob_1_2 and mean_1_above_1_2"),
    list(quote(grade_tonnage(results, 1)), "a mean above missing where the probability"),
    list(quote(grade_tonnage(results, 1, tonnage = c(1, -1))), "tonnage must be finite"),
    list(quote(grade_tonnage(results, 1, tonnage = "tons")), "no column 'tons'"))
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], class = "tavrine_error", info = deparse1(case[[1]]))
})
