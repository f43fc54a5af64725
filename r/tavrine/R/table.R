# Transformation tables: an external pointer to the library's table, read
# only, of class "tavrine_table". table$counts, table$limits,
# table$passthrough and table$rows look inside; a block table (from
# make_block_table) carries the facts of its support in attr(, "support"),
# table$support.

# The value the library gives a rejected location (NA in R's results).
MISSING_VALUE <- -999

read_table <- function(path) {
  path <- path.expand(as.character(path))
  if (!file.exists(path)) fail(sprintf("no table file '%s'", path))
  core(.read_table(path))
}

# A block table keeps its second and third free lines (what it is made from,
# and the support record tavrine --block-kriging reads); `title` replaces
# its first when given.
write_table <- function(table, path, title = "tavrine table") {
  path <- path.expand(as.character(path))
  support <- attr(table, "support")
  if (is.null(support)) {
    core(.write_table(table, path, as.character(title)))
  } else {
    titles <- support$titles
    if (!missing(title)) titles[1] <- as.character(title)
    core(.write_block_table(table, titles, path))
  }
  invisible(table)
}

table_rows <- function(table) core(.table_rows(table))

`$.tavrine_table` <- function(x, name) {
  switch(name,
         rows = table_rows(x),
         counts = , limits = , passthrough = core(.table_summary(x))[[name]],
         support = attr(x, "support"),
         fail(sprintf("a tavrine table has counts, limits, passthrough, rows and support; not '%s'",
                      name)))
}

print.tavrine_table <- function(x, ...) {
  counts <- core(.table_summary(x))$counts
  cat(sprintf("<tavrine table: %d variables, %d classes, %d quantiles>\n",
              counts[1], counts[2], counts[3]))
  support <- attr(x, "support")
  if (!is.null(support))
    cat(sprintf("block support of variable 1: r %.10g, variance %.10g at points, %.10g in blocks\n",
                support$support_coefficient, support$point_variance, support$block_variance))
  invisible(x)
}
