\name{read_table}
\alias{read_table}
\alias{write_table}
\alias{table_rows}
\alias{MISSING_VALUE}
\alias{$.tavrine_table}
\alias{print.tavrine_table}
\title{Transformation table files}
\description{
Tables are read and written with the library's own reader and writer: a
table written reads back to the same bits. A table lives in memory only;
keep it with \code{write_table}, not \code{saveRDS}.
}
\usage{
read_table(path)
write_table(table, path, title = "tavrine table")
table_rows(table)
MISSING_VALUE
}
\arguments{
\item{path}{the table file.}
\item{table}{a table.}
\item{title}{the file's first line.}
}
\value{
\code{read_table}: the table, of class \code{tavrine_table}, with
\code{table$counts} (variables, classes, quantiles), \code{table$limits}
(variable 1's class limits and, for two or three variables, variable 2's),
\code{table$passthrough} and \code{table$rows} (the same as
\code{table_rows(table)}: a matrix, one table row per row).
\code{MISSING_VALUE} is the programs' missing value, -999.
}
\examples{
made <- make_table(data.frame(v = c(1, 4, 2, 8, 5, 7)), "v", quantiles = 5)
path <- tempfile(fileext = ".trn")
write_table(made$table, path)
identical(read_table(path)$rows, made$table$rows)
}
