# Tonnage, metal and mean grade above cut-offs: over the deposit from a table
# alone, and summed over local results.

# Below this probability local_distribution leaves the mean above NA.
SMALLEST_PROBABILITY <- 1e-9

cutoff_numbers <- function(cutoffs, call) {
  values <- number_list(cutoffs, "cutoffs", call)
  if (!all(is.finite(values)))
    fail(sprintf("cutoffs must be finite numbers; got %s", deparse1(cutoffs)), call)
  values
}

global_grade_tonnage <- function(table, cutoffs) {
  call <- sys.call()
  if (!inherits(table, "tavrine_table"))
    fail(sprintf("table must be a tavrine table; got %s", class(table)[1]), call)
  curve <- as.data.frame(core(.global_grade_tonnage(table, cutoff_numbers(cutoffs, call))))
  curve$grade[!(curve$tonnage > 0)] <- NA  # the library's -999.0: no tonnage above
  curve
}

# The names of the probability and the mean columns of a cut-off on
# `variable`: local_distribution's (prob_1_0.5), or the program's as
# read_geoeas reads its output file ("TAVRINE Prob: 1 >= 0.5"); the first the
# results have.
cutoff_columns <- function(names, variable, cutoff, call) {
  text <- .cutoff_texts(cutoff)
  reached <- sprintf("%d >= %s", variable, text)
  program <- c(sprintf("Prob: %s", reached), sprintf("Mean: %d | %s", variable, reached))
  for (candidates in list(distribution_names(program), paste0("TAVRINE ", program), program))
    if (all(candidates %in% names)) return(candidates)
  fail(sprintf(paste("the results have no columns %s and %s for the cut-off %s on variable %d:",
                     "give what local_distribution returns with that cut-off"),
               distribution_names(program)[1], distribution_names(program)[2], text, variable),
       call)
}

# Each location's tonnage: one number for all, a column of the results, or
# one number per location; finite and 0 or more.
location_tonnages <- function(results, frame, tonnage, call) {
  if (is.character(tonnage) && length(tonnage) == 1)
    tonnage <- numeric_columns(results, tonnage, "results", call)[[1]]
  count <- nrow(frame)
  if (!is.numeric(tonnage) || !length(tonnage) %in% c(1, count))
    fail(sprintf("tonnage must be a number, a column name or %d numbers (one per location)",
                 count), call)
  if (!all(is.finite(tonnage) & tonnage >= 0))
    fail("tonnage must be finite numbers of 0 or more", call)
  rep_len(as.double(tonnage), count)
}

grade_tonnage <- function(results, cutoffs, tonnage = 1, variable = 1) {
  call <- sys.call()
  frame <- attribute_table(results, "results", call)
  variable <- whole_number(variable, "variable", 1L, call)
  values <- cutoff_numbers(cutoffs, call)
  tonnes <- location_tonnages(results, frame, tonnage, call)
  columns <- lapply(values, function(cutoff) {
    numeric_columns(frame, cutoff_columns(names(frame), variable, cutoff, call), "results",
                    call)
  })
  rejected <- Reduce(`|`, lapply(columns, function(pair) {
    is.na(pair[[1]]) | pair[[1]] == MISSING_VALUE
  }), logical(nrow(frame)))
  sums <- vapply(seq_along(values), function(k) {
    probability <- columns[[k]][[1]][!rejected]
    mean <- columns[[k]][[2]][!rejected]
    # The mean above is missing where the probability is below 1e-9: no metal.
    unset <- is.na(mean) | mean == MISSING_VALUE
    if (any(unset & probability >= SMALLEST_PROBABILITY))
      fail(sprintf(paste("the cut-off %g: a mean above missing where the probability is 1e-9",
                         "or more: these are not the results of local_distribution"),
                   values[k]), call)
    above <- tonnes[!rejected] * probability
    c(sum(above), sum(ifelse(unset, 0, above * mean)))
  }, double(2))
  grade <- ifelse(sums[1, ] > 0, sums[2, ] / sums[1, ], NA_real_)
  curve <- data.frame(cutoff = values, tonnage = sums[1, ], metal = sums[2, ], grade = grade)
  attr(curve, "total_tonnage") <- sum(tonnes[!rejected])
  attr(curve, "rejected") <- sum(rejected)
  if (any(rejected))
    warning(sprintf(paste("%d of %d locations were rejected (NA): they count nowhere in the",
                          "tonnage, metal and grade"), sum(rejected), length(rejected)),
            call. = FALSE)
  curve
}
