# The objects estimates and samples come in: a data.frame or anything that is
# one (sf, tibble), or an sp object with a data slot (a
# SpatialPixelsDataFrame from gstat's krige). Columns are read from it and
# added to it; its class and row order are kept.

attribute_table <- function(x, what, call) {
  if (isS4(x) && methods::.hasSlot(x, "data")) return(x@data)
  if (is.data.frame(x)) return(x)
  fail(sprintf("%s must be a data.frame, an sf object or an sp object with a data slot; got %s",
               what, class(x)[1]), call)
}

# The named columns of `x` as numeric vectors, in the order named.
numeric_columns <- function(x, names, what, call = sys.call(-1)) {
  frame <- attribute_table(x, what, call)
  if (!is.character(names) || length(names) == 0)
    fail(sprintf("the columns of %s must be named by a character vector", what), call)
  missing <- setdiff(names, names(frame))
  if (length(missing) > 0)
    fail(sprintf("%s has no column %s (it has %s)", what,
                 paste0("'", missing, "'", collapse = ", "),
                 paste0("'", names(frame), "'", collapse = ", ")), call)
  lapply(names, function(name) {
    column <- frame[[name]]
    if (!is.numeric(column))
      fail(sprintf("column '%s' of %s is not numeric (%s)", name, what, class(column)[1]), call)
    as.double(column)
  })
}

# `x` with the named list `columns` added (a column of the same name is
# replaced in place).
with_columns <- function(x, columns) {
  if (isS4(x) && methods::.hasSlot(x, "data")) {
    frame <- x@data
    for (name in names(columns)) frame[[name]] <- columns[[name]]
    x@data <- frame
    return(x)
  }
  for (name in names(columns)) x[[name]] <- columns[[name]]
  x
}
