# GEO-EAS files as the programs read and write them: a title line, the
# column count, one name per line, then the data lines; -999 for a missing
# value; CR LF line ends.

# Whether a name's first item (up to a blank, tab or comma) is a number.
starts_with_a_number <- function(names) {
  first <- vapply(strsplit(trimws(names), "[ ,\t]"), function(items)
    if (length(items) == 0) "" else items[1], character(1))
  !is.na(suppressWarnings(as.numeric(first)))
}

read_geoeas <- function(path) {
  path <- path.expand(as.character(path))
  file <- core(.read_geoeas(path))
  # A CSV file's first data line is taken for the count, the data lines
  # after it for names: names that are mostly numbers.
  numbers <- sum(starts_with_a_number(file$names))
  if (2 * numbers > length(file$names))
    warning(sprintf(paste("%s: this looks like a CSV file with a header row, not a GEO-EAS",
                          "file (%d of its %d column names are numbers); read it with",
                          "read.csv"), path, numbers, length(file$names)), call. = FALSE)
  frame <- as.data.frame(structure(file$columns, names = file$names), check.names = FALSE,
                         optional = TRUE)
  names(frame) <- file$names
  attr(frame, "title") <- file$title
  frame
}

# The columns a GEO-EAS file gets: an sp object's coordinates and attributes
# (as sp makes a data.frame of it), an sf object's attributes without the
# geometry, a data.frame as it is.
geoeas_columns <- function(data, call) {
  if (isS4(data) && inherits(data, "Spatial") && methods::.hasSlot(data, "data"))
    return(as.data.frame(data))
  frame <- attribute_table(data, "data", call)
  geometry <- attr(frame, "sf_column")
  if (inherits(frame, "sf") && !is.null(geometry)) {
    title <- attr(frame, "title")
    frame <- as.data.frame(frame)[setdiff(names(frame), geometry)]
    attr(frame, "title") <- title
  }
  frame
}

write_geoeas <- function(data, path, title = NULL, missing = -999) {
  call <- sys.call()
  frame <- geoeas_columns(data, call)
  if (is.null(title)) title <- if (is.null(attr(frame, "title"))) "tavrine data" else
    attr(frame, "title")
  names <- names(frame)
  for (text in c(as.character(title), names))
    if (grepl("[\r\n]", text))
      fail(sprintf("the title and column names must be single lines; got %s", deparse1(text)),
           call)
  if (!is.numeric(missing) || length(missing) != 1 || !is.finite(missing))
    fail("missing must be one finite number (the programs use -999)", call)
  columns <- numeric_columns(frame, names, "data", call)
  for (k in seq_along(columns))
    if (any(is.infinite(columns[[k]])))
      fail(sprintf("column '%s' holds an infinite value", names[k]), call)
  core(.write_geoeas(path.expand(as.character(path)), as.character(title), names, columns,
                     missing))
  invisible(data)
}
