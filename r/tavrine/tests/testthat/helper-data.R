# Data the tests share: the shipped example's estimates in one data.frame,
# and random samples and locations rounded to 32 bits (the values a file
# holds), so that text written for the programs reads back to them.

as_float32 <- function(x) readBin(writeBin(as.double(x), raw(), size = 4), "double", size = 4,
                                  n = length(x))

example_estimates <- function() {
  files <- lapply(1:3, function(k) read_geoeas(examples(sprintf("est%d.dat", k))))
  data.frame(x = files[[1]]$x, y = files[[1]]$y,
             e1 = files[[1]]$estimate, v1 = files[[1]]$variance,
             e2 = files[[2]]$estimate, v2 = files[[2]]$variance,
             e3 = files[[3]]$estimate, v3 = files[[3]]$variance)
}

# n samples of three skewed, related grades.
random_samples <- function(n, seed) {
  set.seed(seed)
  g <- rnorm(n)
  c <- 0.6 * g + 0.8 * rnorm(n)
  z <- 0.5 * c + 0.5 * g + 0.7 * rnorm(n)
  data.frame(id = seq_len(n), grade = as_float32(exp(g)), copper = as_float32(exp(0.5 * c)),
             zinc = as_float32(100 * exp(z)))
}

# n locations' Gaussian estimates and variances of three variables, a few out
# of range (rejected by the programs).
random_locations <- function(n, seed) {
  set.seed(seed)
  frame <- data.frame(x = seq_len(n))
  for (k in 1:3) {
    frame[[paste0("e", k)]] <- as_float32(rnorm(n, sd = 1.2))
    frame[[paste0("v", k)]] <- as_float32(runif(n, 0, 1.1))
  }
  frame$e2[c(7, 99)] <- c(9.5, -12)
  frame$v3[150] <- 2.5
  frame
}
