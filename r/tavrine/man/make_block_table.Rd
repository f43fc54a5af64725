\name{make_block_table}
\alias{make_block_table}
\alias{block_anamorphosis}
\alias{read_block_support}
\title{Block tables: the change of support of variable 1}
\description{
\code{make_block_table} does what \code{tavrine-table --support} does: from
a point table, the block table of its variable 1 under the discrete
Gaussian model, an ordinary table of one variable (usable wherever a table
is) holding the block anamorphosis
\eqn{T_v(y) = E[T(r y + \sqrt{1 - r^2} U)]}, U standard normal, from
exactly one of the support coefficient r, the block variance, or the normal
scores' variogram with the block's size. \code{block_anamorphosis} gives
\eqn{T_v} itself; \code{read_block_support} reads what a table file records
of its support.
}
\usage{
make_block_table(table, support_coefficient = NULL, block_variance = NULL,
                 variogram = NULL, block = NULL, block_points = NULL,
                 kriging_points = "gauss:4", kriging_nugget = "out", path = NULL)
block_anamorphosis(table, r, y)
read_block_support(path)
}
\arguments{
\item{table}{the point table (a table object, or for \code{make_block_table} also a table file's path, which the block table's second line names as the program's does).}
\item{support_coefficient}{r, in (0, 1] (\code{--support-coefficient}).}
\item{block_variance}{the variance of the block values, in (0, the point variance] (\code{--block-variance}).}
\item{variogram}{the normal scores' variogram in gstat's spelling, as \code{"0.1 Nug + 0.9 Sph(600)"} or \code{"0.3 Nug + 0.7 Exp(200, 100)"} (Nug, Sph, Exp, Gau; ranges along x[, y[, z]]; a sill other than 1 is rescaled) (\code{--variogram}); needs \code{block}.}
\item{block}{the block's size, \code{c(DX, DY[, DZ])} or \code{"DX,DY[,DZ]"} (\code{--block}).}
\item{block_points}{points per axis for the block variance, \code{c(NX, NY[, NZ])}; by default 5 on each axis of the block (\code{--block-points}).}
\item{kriging_points}{how the block kriging discretized the block: \code{"gauss:N"} (N x N Gauss points, N from 3 to 6; gstat's default is \code{"gauss:4"}) or \code{c(NX, NY[, NZ])}, a regular grid (gstat's \code{nblockdiscr}) (\code{--kriging-points}).}
\item{kriging_nugget}{\code{"out"} or \code{"in"}: whether the kriging's own block covariance counts the nugget between distinct points; gstat leaves it out (\code{--kriging-nugget}).}
\item{path}{for \code{make_block_table}, a file to write the block table to, as the program writes it (its free lines record the support, so that \code{tavrine --block-kriging} reads r and the kriging's block covariance from it); for \code{read_block_support}, a table file.}
\item{r}{the support coefficient, in (0, 1]; 1 gives T itself.}
\item{y}{Gaussian values of the block (a numeric vector; \code{-Inf} and \code{Inf} give the row's ends, \code{NA} gives \code{NA}).}
}
\value{
\code{make_block_table}: the block table, a table object whose
\code{attr(, "support")} (also \code{table$support}) is a list:
\code{support_coefficient} (r), \code{mean} (of the point and the block
values), \code{point_variance}, \code{block_variance}, and, from a
variogram (otherwise \code{NULL}), \code{mean_correlation} (of the scores
over the block's points, the nugget counting between distinct points),
\code{kriging_covariance} (the block's own mean covariance as the block
kriging computed it), \code{variogram} (the model as used, sill 1),
\code{variogram_sill} (as given), \code{block}, \code{block_points},
\code{kriging_points}, \code{kriging_nugget}; and \code{titles}, the file's
three free lines. \code{write_table} writes a block table with its support
record.

\code{block_anamorphosis}: \eqn{T_v} at each y, of the shape of \code{y}.

\code{read_block_support}: \code{list(support_coefficient,
kriging_covariance, text)} (\code{kriging_covariance} \code{NULL} unless
the table was made from a variogram; \code{text} the record line), or
\code{NULL} for a point table.
}
\examples{
set.seed(1)
made <- make_table(data.frame(zinc = rlnorm(300, 5, 0.7)), "zinc")
block <- make_block_table(made$table, support_coefficient = 0.8)
block$support$block_variance
block_anamorphosis(made$table, 0.8, c(-1, 0, 1))
global_grade_tonnage(block, c(100, 200, 400))
}
