# back_transform and local_distribution on estimates held in a data.frame,
# an sf object or an sp object (gstat's krige results).

# The estimate and variance columns, one per variable of the table.
gaussian_columns <- function(estimates, table, estimate, variance, call) {
  variables <- core(.table_summary(table))$counts[1]
  if (length(estimate) != variables || length(variance) != variables)
    fail(sprintf(paste("the table is for %d variable(s): estimate and variance must name",
                       "%d column(s) each; got %d and %d"),
                 variables, variables, length(estimate), length(variance)), call)
  list(estimates = numeric_columns(estimates, estimate, "estimates", call),
       variances = numeric_columns(estimates, variance, "estimates", call))
}

back_transform <- function(estimates, table, integration = "exact",
                           estimate = "var1.pred", variance = "var1.var",
                           discretization = NULL, threads = NULL) {
  call <- sys.call()
  discretization <- integration_argument(integration, discretization, call)
  threads <- thread_argument(threads, call)
  columns <- gaussian_columns(estimates, table, estimate, variance, call)
  result <- core(.back_transform(table, columns$estimates, columns$variances, discretization,
                                 integration, threads))
  k <- seq_along(result$means)
  added <- c(result$means, result$variances)[order(c(k, k))]
  names(added) <- as.vector(rbind(paste0("mean_", k), paste0("variance_", k)))
  with_columns(estimates, added)
}

# Cut-offs as (variable numbers, lists): a numeric vector is on variable 1; a
# list is by position, or by its names when it has them.
cutoff_lists <- function(cutoffs, variables, call) {
  if (is.null(cutoffs)) return(list(variables = integer(0), values = list()))
  if (is.numeric(cutoffs)) cutoffs <- list(cutoffs)
  if (!is.list(cutoffs)) fail("cutoffs must be numbers (variable 1) or a list of them", call)
  numbers <- if (is.null(names(cutoffs))) seq_along(cutoffs) else suppressWarnings(
    as.numeric(names(cutoffs)))
  kept <- !vapply(cutoffs, is.null, logical(1))
  for (k in which(kept)) {
    if (is.na(numbers[k]) || numbers[k] != round(numbers[k]) || numbers[k] < 1 ||
        numbers[k] > variables)
      fail(sprintf("cut-offs on variable %s: the table has %d variable(s)",
                   if (is.null(names(cutoffs))) k else names(cutoffs)[k], variables), call)
  }
  list(variables = as.integer(numbers[kept]),
       values = lapply(which(kept), function(k) number_list(
         cutoffs[[k]], sprintf("the cut-offs of variable %d", numbers[k]), call)))
}

# R names for the program's local-distribution columns: "Prob: K >= c" is
# prob_K_c, "Mean: j | K >= c" mean_j_above_K_c, "P<p>: j" p<p>_j.
distribution_names <- function(names) {
  names <- sub("^TAVRINE ", "", names)
  names <- sub("^Prob: ([0-9]+) >= (.*)$", "prob_\\1_\\2", names)
  names <- sub("^Mean: ([0-9]+) \\| ([0-9]+) >= (.*)$", "mean_\\1_above_\\2_\\3", names)
  names <- sub("^P([^:]*): ([0-9]+)$", "p\\1_\\2", names)
  make.names(names, unique = TRUE)
}

local_distribution <- function(estimates, table, cutoffs = NULL, percentiles = NULL,
                               estimate = "var1.pred", variance = "var1.var", threads = NULL) {
  call <- sys.call()
  variables <- core(.table_summary(table))$counts[1]
  lists <- cutoff_lists(cutoffs, variables, call)
  chosen <- if (is.null(percentiles)) double(0) else number_list(percentiles, "the percentiles",
                                                                 call)
  outside <- chosen[!(chosen > 0 & chosen < 100)]
  if (length(outside) > 0)
    fail(sprintf("percentiles must lie strictly between 0 and 100; got %g", outside[1]), call)
  threads <- thread_argument(threads, call)
  columns <- gaussian_columns(estimates, table, estimate, variance, call)
  result <- core(.local_distribution(table, columns$estimates, columns$variances,
                                     lists$variables, lists$values, chosen, threads))
  names(result$values) <- distribution_names(result$names)
  with_columns(estimates, result$values)
}
