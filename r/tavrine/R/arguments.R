# Checks of the plain arguments the package's functions take, with messages
# that say what was expected.

# `value` as one whole number of at least `least`.
whole_number <- function(value, name, least, call = sys.call(-1)) {
  if (!is.numeric(value) || length(value) != 1 || is.na(value) || value != round(value))
    fail(sprintf("%s must be a whole number of %d or more; got %s", name, least,
                 deparse1(value)), call)
  if (value < least) fail(sprintf("%s must be %d or more; got %s", name, least, value), call)
  if (value > .Machine$integer.max)
    fail(sprintf("%s must be at most %d; got %s", name, .Machine$integer.max, value), call)
  as.integer(value)
}

# The library's thread count: 0 for NULL (every processor).
thread_argument <- function(threads, call = sys.call(-1)) {
  if (is.null(threads)) return(0L)
  whole_number(threads, "threads", 1L, call)
}

# The integration and the discretization handed to the library (unused by
# "exact").
integration_argument <- function(integration, discretization, call = sys.call(-1)) {
  if (!is.character(integration) || length(integration) != 1 ||
      !integration %in% c("density", "equal", "exact"))
    fail(sprintf('integration must be "density", "equal" or "exact"; got %s',
                 deparse1(integration)), call)
  if (is.null(discretization)) {
    if (integration != "exact")
      fail(sprintf("the %s integration needs a discretization (points per dimension, 1 or more)",
                   integration), call)
    return(1L)
  }
  whole_number(discretization, "discretization", 1L, call)
}

# Numbers (one or more, none missing) as a double vector.
number_list <- function(values, what, call = sys.call(-1)) {
  if (!is.numeric(values) || length(values) == 0 || anyNA(values))
    fail(sprintf("%s must be one or more numbers; got %s", what, deparse1(values)), call)
  as.double(values)
}
