\name{grade_tonnage}
\alias{grade_tonnage}
\alias{global_grade_tonnage}
\title{Tonnage, metal and mean grade above cut-offs}
\description{
\code{global_grade_tonnage} gives the grade-tonnage curve of variable 1
over the whole deposit from a table alone (Y standard normal, exact for the
row as the table gives it): at point support for a point table, at block
support for a block table. \code{grade_tonnage} sums local results over the
locations: a location of tonnage t whose probability of reaching the
cut-off is P and whose mean above it is M has t P above the cut-off and
t P M of metal; over the deposit the tonnage is the sum of t P, the metal
the sum of t P M, and the mean grade their ratio.
}
\usage{
global_grade_tonnage(table, cutoffs)
grade_tonnage(results, cutoffs, tonnage = 1, variable = 1)
}
\arguments{
\item{table}{a table (point or block).}
\item{cutoffs}{the cut-offs (finite numbers); for \code{grade_tonnage}, each one a cut-off the results have columns for.}
\item{results}{what \code{\link{local_distribution}} returns with cut-offs on \code{variable} (a data.frame, sf or sp object), or the program's output file read with \code{\link{read_geoeas}}.}
\item{tonnage}{each location's tonnage: one number for all, the name of a column of the results, or one number per location. With 1, tonnages are numbers of locations.}
\item{variable}{the variable of the cut-offs and of the grade.}
}
\value{
A data.frame, one row per cut-off: \code{cutoff}, \code{tonnage},
\code{metal} and \code{grade} (\code{NA} where the tonnage is 0). For
\code{global_grade_tonnage}, \code{tonnage} is the share of the deposit at
or above the cut-off and \code{metal} the mean of \eqn{Z 1\{Z \ge c\}}.
\code{grade_tonnage}'s has \code{attr(, "total_tonnage")}, the tonnage of
the locations counted, and \code{attr(, "rejected")}, the number of
rejected locations (\code{NA}): they count nowhere, and a warning says how
many there were. A mean above that is \code{NA} because its probability is
below 1e-9 adds no metal.
}
\examples{
set.seed(1)
made <- make_table(data.frame(zinc = rlnorm(300, 5, 0.7)), "zinc")
global_grade_tonnage(made$table, c(100, 200, 400))
estimates <- data.frame(var1.pred = c(-1, 0, 1.5), var1.var = c(0.3, 0.8, 0.1))
results <- local_distribution(estimates, made$table, cutoffs = c(100, 200))
grade_tonnage(results, c(100, 200), tonnage = 2600)
}
