\name{tavrine-package}
\alias{tavrine-package}
\alias{tavrine}
\alias{tavrine_error}
\docType{package}
\title{Gaussian kriging results back in the variables' own units}
\description{
Kriged or cokriged estimates and estimation variances of one, two or three
related variables, made in Gaussian (normal-score) units, back-transformed
through a conditional transformation table into means and variances in the
variables' own units, bit for bit what the \code{tavrine} program writes for
the same values.

\code{\link{make_table}} makes the table and the samples' normal scores;
krige the scores with gstat (simple kriging, mean 0); then
\code{\link{back_transform}} gives every location's mean and variance and
\code{\link{local_distribution}} the probability and mean above cut-offs and
percentiles. \code{\link{read_geoeas}}, \code{\link{write_geoeas}},
\code{\link{read_table}} and \code{\link{write_table}} read and write the
programs' files.

For the blocks a mine selects rather than points, \code{\link{make_block_table}}
makes a block table (the discrete Gaussian model of variable 1) and
\code{\link{block_gaussian}} converts gstat's block kriging of the scores
for it; \code{\link{global_grade_tonnage}} and \code{\link{grade_tonnage}}
give tonnage, metal and mean grade above cut-offs over the deposit.

Data frames, sf objects and sp objects (such as the
\code{SpatialPixelsDataFrame} gstat's \code{krige} returns) come back as
they went in, with columns added, rows in input order, \code{NA} for a
missing or rejected value. Every error is a condition of class
\code{tavrine_error} (an \code{error}) with the library's or the programs'
own message.
}
\examples{
set.seed(1)
samples <- data.frame(zinc = rlnorm(300, 5, 0.7))
made <- make_table(samples, "zinc")
estimates <- data.frame(var1.pred = c(-1, 0, 1.5), var1.var = c(0.3, 0.8, 0.1))
back_transform(estimates, made$table)
}
