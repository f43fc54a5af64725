# back_transform and local_distribution against the program's output files,
# field for field.

test_that("the shipped example gives the program's expected output", {
  table <- read_table(examples("table.trn"))
  estimates <- example_estimates()
  fields <- output_fields(examples("expected_tavrine.out"))
  for (threads in list(1, 2, NULL)) {
    result <- back_transform(estimates, table, "density", estimate = c("e1", "e2", "e3"),
                             variance = c("v1", "v2", "v3"), discretization = 10,
                             threads = threads)
    expect_program_fields(result[, paste0(c("mean_", "variance_"), rep(1:3, each = 2))], fields)
  }
})

test_that("a random table of three variables gives the programs' table, scores and results", {
  folder <- temp_folder()
  samples <- random_samples(700, 11)
  samples$zinc[5] <- -999  # not used by either
  write_geoeas(samples, file.path(folder, "samples.dat"), title = "random samples")
  run_program("tavrine-table", c("--columns", "grade,copper,zinc", "--classes", "4",
                                 "--min-class", "15", "-o", "table.trn", "--scores",
                                 "scores.dat", "samples.dat"), folder)
  made <- make_table(samples, c("grade", "copper", "zinc"), classes = 4, min_class = 15)
  programs <- read_table(file.path(folder, "table.trn"))
  expect_identical(made$table$counts, programs$counts)
  expect_identical(made$table$limits, programs$limits)
  expect_identical(made$table$rows, programs$rows)
  scores <- read_geoeas(file.path(folder, "scores.dat"))
  for (name in c("grade", "copper", "zinc")) {
    mine <- made$data[[paste0("NS.", name)]]
    expect_identical(eight_digits(as_float32(mine)), eight_digits(scores[[paste0("NS:", name)]]))
  }
  expect_true(is.na(made$data$NS.zinc[5]))

  locations <- random_locations(900, 12)
  files <- sprintf("est%d.dat", 1:3)
  for (k in 1:3)
    write_geoeas(locations[c("x", paste0("e", k), paste0("v", k))], file.path(folder, files[k]))
  write_parameters(folder, files, "2 3", "table.trn", discretization = 4)
  for (integration in c("exact", "density", "equal")) {
    run_program("tavrine", c("--integration", integration, "tavrine.par"), folder)
    result <- back_transform(locations, made$table, integration, estimate = c("e1", "e2", "e3"),
                             variance = c("v1", "v2", "v3"), discretization = 4)
    expect_program_fields(result[, paste0(c("mean_", "variance_"), rep(1:3, each = 2))],
                          output_fields(file.path(folder, "tavrine.out")))
  }

  run_program("tavrine", c("--cutoffs", "1.5", "--cutoffs", "3:120,200", "--percentiles",
                           "10,50", "tavrine.par"), folder)
  result <- local_distribution(locations, made$table, list(`1` = 1.5, `3` = c(120, 200)),
                               c(10, 50), estimate = c("e1", "e2", "e3"),
                               variance = c("v1", "v2", "v3"))
  added <- setdiff(names(result), names(locations))
  expect_identical(added[c(1, 5, 9, 13)], c("prob_1_1.5", "prob_3_120", "prob_3_200", "p10_1"))
  expect_identical(added[2], "mean_1_above_1_1.5")
  fields <- output_fields(file.path(folder, "tavrine.out"))
  expect_program_fields(result[added], fields[, -(1:6)])
})
