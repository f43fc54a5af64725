# The input's class and row order are kept; a rejected or missing location
# is NA, in its row only.

one_variable <- function() {
  made <- make_table(random_samples(300, 21), "grade", min_class = 1)
  set.seed(22)
  estimates <- data.frame(x = 1:40, y = 41:80, var1.pred = rnorm(40), var1.var = runif(40))
  list(table = made$table, estimates = estimates)
}

test_that("rows keep their order and their own results", {
  case <- one_variable()
  result <- back_transform(case$estimates, case$table)
  reversed <- back_transform(case$estimates[40:1, ], case$table)
  expect_identical(reversed$x, 40:1)
  expect_identical(reversed$mean_1, rev(result$mean_1))
  expect_identical(reversed$variance_1, rev(result$variance_1))
  expect_identical(names(result), c("x", "y", "var1.pred", "var1.var", "mean_1", "variance_1"))
  again <- back_transform(result, case$table)  # the columns replaced, in place
  expect_identical(again, result)
})

test_that("a missing or out-of-range estimate or variance gives NA in its row only", {
  case <- one_variable()
  expected <- back_transform(case$estimates, case$table)
  broken <- case$estimates
  broken$var1.pred[c(3, 9)] <- c(NA, -999)  # gstat's NA, and the programs' missing value
  broken$var1.var[c(5, 11)] <- c(NaN, 2.5)
  result <- back_transform(broken, case$table)
  rejected <- c(3, 5, 9, 11)
  expect_true(all(is.na(result$mean_1[rejected]) & is.na(result$variance_1[rejected])))
  expect_identical(result$mean_1[-rejected], expected$mean_1[-rejected])
  distribution <- local_distribution(broken, case$table, cutoffs = 1, percentiles = 50)
  expect_true(all(is.na(distribution$prob_1_1[rejected])))
  expect_false(anyNA(distribution$prob_1_1[-rejected]))
})

test_that("a sample with a missing value is not used, and has no score", {
  samples <- random_samples(200, 23)
  with_missing <- samples
  with_missing$copper[c(4, 50)] <- NA
  made <- make_table(with_missing, c("grade", "copper"))
  without <- make_table(samples[-c(4, 50), ], c("grade", "copper"))
  expect_identical(made$table$rows, without$table$rows)
  expect_true(all(is.na(made$data$NS.grade[c(4, 50)])))
  expect_identical(made$data$NS.copper[-c(4, 50)], without$data$NS.copper)
})

test_that("sp's SpatialPixelsDataFrame and sf objects stay what they are", {
  skip_if_not_installed("sp")
  case <- one_variable()
  grid <- case$estimates
  grid$x <- rep(1:8, 5)
  grid$y <- rep(1:5, each = 8)
  sp::gridded(grid) <- ~ x + y
  result <- back_transform(grid, case$table)
  expect_s4_class(result, "SpatialPixelsDataFrame")
  expect_identical(result@grid, grid@grid)
  expect_identical(result@data$mean_1, back_transform(grid@data, case$table)$mean_1)
  path <- file.path(temp_folder(), "grid.dat")
  write_geoeas(result, path)  # with the coordinates, as sp makes a data.frame
  expect_identical(names(read_geoeas(path)), names(as.data.frame(result)))

  skip_if_not_installed("sf")
  points <- sf::st_as_sf(case$estimates, coords = c("x", "y"))
  result <- local_distribution(points, case$table, cutoffs = c(1, 2))
  expect_s3_class(result, "sf")
  expect_identical(attr(result, "sf_column"), attr(points, "sf_column"))
  expect_identical(sf::st_geometry(result), sf::st_geometry(points))
  expect_true(all(c("prob_1_1", "mean_1_above_1_2") %in% names(result)))
  path <- file.path(temp_folder(), "points.dat")
  write_geoeas(result, path)  # the attributes, without the geometry
  expect_identical(names(read_geoeas(path)), setdiff(names(result), "geometry"))
  made <- make_table(sf::st_as_sf(random_samples(100, 24), coords = c("id", "grade"),
                                  remove = FALSE), "zinc")
  expect_s3_class(made$data, "sf")
})
