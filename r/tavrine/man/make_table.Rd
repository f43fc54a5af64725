\name{make_table}
\alias{make_table}
\title{A transformation table and the samples' normal scores}
\description{
What the \code{tavrine-table} program does, on the same (32-bit) values: the
conditional transformation table of 1 to 3 variables and every sample's
normal scores.
}
\usage{
make_table(data, columns, weights = NULL, classes = 5, quantiles = NULL,
           min_class = 20, trim = c(-998, 1e21), tails = NULL,
           lower_tail = NULL, upper_tail = NULL)
}
\arguments{
\item{data}{the samples: a data.frame, an sf object or an sp object with a data slot.}
\item{columns}{the names of 1 to 3 numeric columns of \code{data}: variables 1, 2, 3.}
\item{weights}{declustering weights: a column name or one number per sample; by default each sample weighs 1.}
\item{classes}{classes of a conditioning variable (1 or more).}
\item{quantiles}{values per row (2 or more); \code{NULL} is the program's default, two per used sample, from 1001 to 200001.}
\item{min_class}{fewest samples for a class to have a row of its own; a thinner class takes its row from a larger set.}
\item{trim}{a value is used only when \code{trim[1] < value < trim[2]}.}
\item{tails}{\code{c(low, high)}: the row values at probabilities 0 and 1, reached by straight lines; by default the smallest and largest sample.}
\item{lower_tail}{\code{list("linear", zmin)} or \code{list("power", zmin, omega)}: a tail model below the smallest value, instead of \code{tails}.}
\item{upper_tail}{\code{list("linear", zmax)} or \code{list("hyperbolic", zmax, omega)}: a tail model above the largest value.}
}
\value{
\code{list(table, data)}: the table (see \code{\link{read_table}}), and
\code{data} with one normal-score column per variable, named
\code{NS.<name>} (\code{NS.zinc} for \code{zinc}), \code{NA} for a sample
not used (a missing value, a value outside \code{trim}, a weight not above 0).
}
\examples{
set.seed(2)
grade <- rlnorm(500)
samples <- data.frame(grade = grade, copper = grade * rlnorm(500, 0, 0.5))
made <- make_table(samples, c("grade", "copper"), classes = 4)
made$table$counts
head(made$data)
}
