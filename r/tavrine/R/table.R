# Transformation tables: an external pointer to the library's table, read
# only, of class "tavrine_table". table$counts, table$limits,
# table$passthrough and table$rows look inside.

# The value the library gives a rejected location (NA in R's results).
MISSING_VALUE <- -999

read_table <- function(path) {
  path <- path.expand(as.character(path))
  if (!file.exists(path)) fail(sprintf("no table file '%s'", path))
  core(.read_table(path))
}

write_table <- function(table, path, title = "tavrine table") {
  core(.write_table(table, path.expand(as.character(path)), as.character(title)))
  invisible(table)
}

table_rows <- function(table) core(.table_rows(table))

`$.tavrine_table` <- function(x, name) {
  switch(name,
         rows = table_rows(x),
         counts = , limits = , passthrough = core(.table_summary(x))[[name]],
         fail(sprintf("a tavrine table has counts, limits, passthrough and rows; not '%s'", name)))
}

print.tavrine_table <- function(x, ...) {
  counts <- core(.table_summary(x))$counts
  cat(sprintf("<tavrine table: %d variables, %d classes, %d quantiles>\n",
              counts[1], counts[2], counts[3]))
  invisible(x)
}
