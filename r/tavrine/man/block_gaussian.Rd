\name{block_gaussian}
\alias{block_gaussian}
\title{Block kriging results as the block Gaussian value's estimate and variance}
\description{
A simple kriging of the normal scores' block average (gstat's
\code{krige(..., block = c(dx, dy))}, \code{beta = 0}) gives its estimate
\eqn{\bar y} and variance \eqn{\sigma^2_{BK}}. Under the discrete Gaussian
model the block Gaussian value \eqn{Y_v} has the estimate \eqn{\bar y / r}
and the variance \eqn{1 - (C - \sigma^2_{BK}) / r^2}, with r the block
table's support coefficient and C the block's own mean covariance as the
kriging computed it, which a block table made from a variogram records.
\code{block_gaussian} converts them bit for bit as
\code{tavrine --block-kriging} does, for \code{\link{back_transform}} and
\code{\link{local_distribution}} with the block table.
}
\usage{
block_gaussian(estimates, block, estimate = "var1.pred", variance = "var1.var")
}
\arguments{
\item{estimates}{a data.frame, sf or sp object holding the block kriging's results.}
\item{block}{a block table made with a variogram (\code{\link{make_block_table}}), or a block table file's record (\code{\link{read_block_support}}).}
\item{estimate, variance}{the columns of \eqn{\bar y} and \eqn{\sigma^2_{BK}}.}
}
\value{
\code{estimates} with the columns \code{block.pred} and \code{block.var}
added: \code{NA} for a missing value of the kriging (\code{NA} or -999),
and \code{NA} where \eqn{\sigma^2_{BK}} lies beyond C or leaves a variance
below 0 (beyond rounding, 1e-6): the kriging did not discretize the block
as the table says (\code{kriging_points}, \code{kriging_nugget}); a warning
counts those.
}
\examples{
set.seed(1)
made <- make_table(data.frame(zinc = rlnorm(300, 5, 0.7)), "zinc")
block <- make_block_table(made$table, variogram = "0.2 Nug + 0.8 Sph(300)", block = c(40, 40))
kriged <- data.frame(var1.pred = c(-0.8, 0.1, 1.2), var1.var = c(0.2, 0.35, 0.1))
converted <- block_gaussian(kriged, block)
local_distribution(converted, block, cutoffs = 200, estimate = "block.pred",
                   variance = "block.var")
}
