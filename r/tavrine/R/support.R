# Change of support (the discrete Gaussian model of variable 1): block tables,
# the block anamorphosis, and a table file's record of its support.

DEFAULT_KRIGING_POINTS <- "gauss:4"
MOST_BLOCK_POINTS <- 100L
GAUSS_POINTS <- 3:6

# The point table and the name the block table's second line gives it: a
# table object is "the point table", a file its path (as the program names
# it).
point_table <- function(table, call) {
  if (is.character(table) && length(table) == 1) {
    path <- path.expand(table)
    if (!file.exists(path)) fail(sprintf("no table file '%s'", path), call)
    return(list(table = core(.read_table(path)), name = table))
  }
  if (!inherits(table, "tavrine_table"))
    fail(sprintf("table must be a tavrine table or a table file's path; got %s",
                 class(table)[1]), call)
  list(table = table, name = "the point table")
}

# NULL or one finite number.
optional_number <- function(value, name, call) {
  if (is.null(value)) return(NULL)
  if (!is.numeric(value) || length(value) != 1 || is.na(value))
    fail(sprintf("%s must be one number; got %s", name, deparse1(value)), call)
  as.double(value)
}

# 1 to 3 values (a vector, or one text "A,B,C") as numbers.
axis_values <- function(values, name, wanted, call) {
  if (is.character(values) && length(values) == 1)
    values <- suppressWarnings(as.numeric(strsplit(values, ",", fixed = TRUE)[[1]]))
  if (!is.numeric(values) || !length(values) %in% 1:3 || anyNA(values))
    fail(sprintf("%s must be %s; got %s", name, wanted, deparse1(values)), call)
  as.double(values)
}

block_sizes <- function(block, call) {
  wanted <- "c(DX, DY[, DZ]): sizes of 0 or more"
  sizes <- axis_values(block, "block", wanted, call)
  if (!all(is.finite(sizes) & sizes >= 0))
    fail(sprintf("block must be %s; got %s", wanted, deparse1(block)), call)
  c(sizes, 0, 0)[1:3]
}

point_counts <- function(points, name, call) {
  wanted <- sprintf("c(NX, NY[, NZ]): whole numbers from 1 to %d", MOST_BLOCK_POINTS)
  counts <- axis_values(points, name, wanted, call)
  if (!all(counts == round(counts) & counts >= 1 & counts <= MOST_BLOCK_POINTS))
    fail(sprintf("%s must be %s; got %s", name, wanted, deparse1(points)), call)
  as.integer(c(counts, 1, 1)[1:3])
}

# The kriging's block discretization: list(gauss, points, nugget counted).
kriging_discretization <- function(points, nugget, call) {
  if (!identical(nugget, "out") && !identical(nugget, "in"))
    fail(sprintf('kriging_nugget must be "out" or "in"; got %s', deparse1(nugget)), call)
  if (is.character(points) && length(points) == 1 && startsWith(points, "gauss:")) {
    n <- suppressWarnings(as.numeric(substring(points, 7)))
    if (is.na(n) || !n %in% GAUSS_POINTS)
      fail(sprintf('kriging_points "gauss:N" takes N from 3 to 6; got %s', deparse1(points)),
           call)
    return(list(gauss = TRUE, points = rep(as.integer(n), 3), nugget_in = nugget == "in"))
  }
  list(gauss = FALSE, points = point_counts(points, "kriging_points", call),
       nugget_in = nugget == "in")
}

# A table object carrying the facts of its block support.
block_table <- function(made) {
  table <- made$table
  attr(table, "support") <- made$support
  table
}

make_block_table <- function(table, support_coefficient = NULL, block_variance = NULL,
                             variogram = NULL, block = NULL, block_points = NULL,
                             kriging_points = DEFAULT_KRIGING_POINTS, kriging_nugget = "out",
                             path = NULL) {
  call <- sys.call()
  point <- point_table(table, call)
  coefficient <- optional_number(support_coefficient, "support_coefficient", call)
  variance <- optional_number(block_variance, "block_variance", call)
  if (!is.null(variogram) && !(is.character(variogram) && length(variogram) == 1 &&
                               !is.na(variogram)))
    fail(sprintf('variogram must be a model as "0.1 Nug + 0.9 Sph(600)"; got %s',
                 deparse1(variogram)), call)
  kriging <- kriging_discretization(kriging_points, kriging_nugget, call)
  extras <- !is.null(block) || !is.null(block_points) ||
    !identical(kriging_points, DEFAULT_KRIGING_POINTS) || !identical(kriging_nugget, "out")
  if (is.null(variogram) && extras)
    fail(paste("block, block_points, kriging_points and kriging_nugget go with a variogram:",
               "give variogram too"), call)
  if (!is.null(variogram) && is.null(block))
    fail("a variogram needs the block's size: block = c(DX, DY[, DZ])", call)
  sizes <- if (is.null(block)) c(0, 0, 0) else block_sizes(block, call)
  points <- if (is.null(block_points)) integer(3) else
    point_counts(block_points, "block_points", call)
  made <- core(.make_block_support(point$table, coefficient, variance, variogram, sizes, points,
                                   kriging$gauss, kriging$points, kriging$nugget_in,
                                   point$name))
  result <- block_table(made)
  if (!is.null(path)) write_table(result, path)
  result
}

block_anamorphosis <- function(table, r, y) {
  call <- sys.call()
  if (!inherits(table, "tavrine_table"))
    fail(sprintf("table must be a tavrine table; got %s", class(table)[1]), call)
  if (!is.numeric(r) || length(r) != 1 || is.na(r))
    fail(sprintf("r must be one number in (0, 1]; got %s", deparse1(r)), call)
  if (!is.numeric(y)) fail(sprintf("y must be numbers; got %s", class(y)[1]), call)
  values <- rep(NA_real_, length(y))
  given <- !is.na(y)
  values[given] <- core(.block_anamorphosis(table, as.double(r), as.double(y[given])))
  attributes(values) <- attributes(y)
  values
}

read_block_support <- function(path) {
  path <- path.expand(as.character(path))
  if (!file.exists(path)) fail(sprintf("no table file '%s'", path))
  core(.read_block_support(path))
}
