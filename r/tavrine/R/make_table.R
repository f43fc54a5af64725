# make_table: from sample data to a transformation table and normal scores.

# A tail model list("linear", bound) or list(curved, bound, omega), checked,
# as list(shape, bound, omega).
tail_argument <- function(model, name, curved, call) {
  if (is.null(model)) return(NULL)
  model <- as.list(model)
  shape <- if (length(model) > 0) model[[1]] else ""
  bound_ok <- length(model) >= 2 && is.numeric(model[[2]]) && length(model[[2]]) == 1
  if (identical(shape, "linear") && length(model) == 2 && bound_ok)
    return(list("linear", as.double(model[[2]]), 1))
  if (identical(shape, curved) && length(model) == 3 && bound_ok && is.numeric(model[[3]]) &&
      length(model[[3]]) == 1)
    return(list(curved, as.double(model[[2]]), as.double(model[[3]])))
  fail(sprintf('%s must be list("linear", bound) or list("%s", bound, omega); got %s', name,
               curved, deparse1(model)), call)
}

# The R names of the scores of `columns`: "NS:zinc" made valid, NS.zinc.
score_names <- function(columns) make.names(paste0("NS:", columns))

make_table <- function(data, columns, weights = NULL, classes = 5, quantiles = NULL,
                       min_class = 20, trim = c(-998, 1e21), tails = NULL, lower_tail = NULL,
                       upper_tail = NULL) {
  call <- sys.call()
  if (missing(columns) || !is.character(columns) || !length(columns) %in% 1:3)
    fail("columns must name 1 to 3 columns of the data (variables 1, 2, 3)", call)
  variables <- numeric_columns(data, columns, "data", call)
  if (is.character(weights)) weights <- numeric_columns(data, weights, "data", call)[[1]]
  if (!is.null(weights)) {
    if (!is.numeric(weights) || length(weights) != length(variables[[1]]))
      fail(sprintf("weights must be a column of the data or %d numbers (one per sample)",
                   length(variables[[1]])), call)
    weights <- as.double(weights)
  }
  classes <- whole_number(classes, "classes", 1L, call)
  quantiles <- if (is.null(quantiles)) 0L else whole_number(quantiles, "quantiles", 2L, call)
  min_class <- whole_number(min_class, "min_class", 1L, call)
  if (!is.numeric(trim) || length(trim) != 2 || anyNA(trim))
    fail(sprintf("trim must be two numbers, c(low, high); got %s", deparse1(trim)), call)
  if (!is.null(tails) && (!is.numeric(tails) || length(tails) != 2 || anyNA(tails)))
    fail(sprintf("tails must be two numbers, c(low, high); got %s", deparse1(tails)), call)
  lower_tail <- tail_argument(lower_tail, "lower_tail", "power", call)
  upper_tail <- tail_argument(upper_tail, "upper_tail", "hyperbolic", call)
  made <- core(.make_table(variables, weights, classes, quantiles, min_class, trim[1], trim[2],
                           if (is.null(tails)) NULL else as.double(tails), lower_tail,
                           upper_tail))
  names(made$scores) <- score_names(columns)
  list(table = made$table, data = with_columns(data, made$scores))
}
