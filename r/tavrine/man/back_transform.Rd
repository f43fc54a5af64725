\name{back_transform}
\alias{back_transform}
\alias{local_distribution}
\title{Back-transform Gaussian estimates and variances through a table}
\description{
\code{back_transform} gives every location's mean and variance of each
variable in its own units, \code{local_distribution} the probability of
reaching each cut-off, every variable's mean above it, and percentiles: the
\code{tavrine} program's results, bit for bit, for the same 32-bit values.
}
\usage{
back_transform(estimates, table, integration = "exact",
               estimate = "var1.pred", variance = "var1.var",
               discretization = NULL, threads = NULL)
local_distribution(estimates, table, cutoffs = NULL, percentiles = NULL,
                   estimate = "var1.pred", variance = "var1.var", threads = NULL)
}
\arguments{
\item{estimates}{a data.frame, an sf object or an sp object (gstat's \code{krige} result) holding the Gaussian estimates and estimation variances.}
\item{table}{a table from \code{\link{make_table}} or \code{\link{read_table}}.}
\item{integration}{\code{"exact"}: the conditional mean and variance without a grid; \code{"equal"} or \code{"density"}: the program's grids (\code{"density"}, its default, underestimates the spread).}
\item{estimate, variance}{the columns of the estimates and variances, one per variable of the table, in the variables' order.}
\item{discretization}{points per dimension of the grid integrations (1 or more); not used by \code{"exact"}.}
\item{threads}{threads to use; \code{NULL} uses every processor. The results do not depend on it.}
\item{cutoffs}{cut-offs on variable 1, or a list of them per variable, by position or by names (\code{list("3" = 2)}).}
\item{percentiles}{percentiles strictly between 0 and 100.}
}
\value{
\code{estimates}, of its own class and row order, with columns added (a
column of the same name is replaced): \code{mean_k} and \code{variance_k}
per variable k; for \code{local_distribution}, per cut-off c on variable K
\code{prob_K_c} and \code{mean_j_above_K_c} for every variable j, then
\code{p<p>_j} per percentile and variable. A location with an estimate
outside [-9, 9], a variance outside [0, 2] or \code{NA} in any variable gets
\code{NA} in all its results; a mean above a cut-off is \code{NA} where the
probability of reaching it is below 1e-9.
}
\examples{
set.seed(3)
made <- make_table(data.frame(zinc = rlnorm(300, 5, 0.7)), "zinc")
cells <- data.frame(var1.pred = c(-1, 0, 1.5, NA), var1.var = c(0.3, 0.8, 0.1, 0.5))
cells <- back_transform(cells, made$table)
local_distribution(cells, made$table, cutoffs = 250, percentiles = c(10, 90))
}
