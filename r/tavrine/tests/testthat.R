library(testthat)
library(tavrine)
test_check("tavrine")
