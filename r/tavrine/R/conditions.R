# Errors as R conditions of class "tavrine_error" (an "error"), with the
# library's and the programs' own messages and the caller's call.

# Stops with `message`, as from the function that called fail().
fail <- function(message, call = sys.call(-1)) {
  stop(structure(class = c("tavrine_error", "error", "condition"),
                 list(message = message, call = call)))
}

# Evaluates `expr` (a call into the library); an error it raises becomes a
# tavrine_error with the same message, from the function that called core().
core <- function(expr) {
  call <- sys.call(-1)
  tryCatch(expr, error = function(e) fail(conditionMessage(e), call))
}
