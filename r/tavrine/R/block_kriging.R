# Block kriging of the normal scores (gstat's krige(..., block = )) turned
# into the block Gaussian value's estimate and variance under the discrete
# Gaussian model, as tavrine --block-kriging turns it.

# r and the kriging's block covariance C of a block table (its support facts)
# or of a table file's record (read_block_support).
block_conversion <- function(block, call) {
  support <- if (inherits(block, "tavrine_table")) attr(block, "support") else block
  if (!is.list(support) || !is.numeric(support$support_coefficient))
    fail(paste("block must be a block table (make_block_table) or a block table file's",
               "record (read_block_support)"), call)
  if (!is.numeric(support$kriging_covariance))
    fail(paste("block kriging needs the kriging's block covariance, which the block table",
               "does not record: make it with a variogram and a block, or krige Y_v itself"),
         call)
  list(r = support$support_coefficient, covariance = support$kriging_covariance)
}

block_gaussian <- function(estimates, block, estimate = "var1.pred", variance = "var1.var") {
  call <- sys.call()
  conversion <- block_conversion(block, call)
  if (length(estimate) != 1 || length(variance) != 1)
    fail("estimate and variance must name one column each (the block kriging's)", call)
  columns <- numeric_columns(estimates, c(estimate, variance), "estimates", call)
  converted <- core(.block_gaussian(conversion$r, conversion$covariance, columns[[1]],
                                    columns[[2]]))
  if (converted$rejected > 0)
    warning(sprintf(paste("%d location(s) rejected (NA): their block kriging variance lies",
                          "beyond the block covariance the table records (or leaves a negative",
                          "variance of Y_v); was the kriging's block discretized as the table",
                          "says (make_block_table's kriging_points, kriging_nugget)?"),
                    converted$rejected), call. = FALSE)
  with_columns(estimates, list(block.pred = converted$estimates,
                               block.var = converted$variances))
}
