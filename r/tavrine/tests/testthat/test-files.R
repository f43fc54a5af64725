# GEO-EAS and table files as the programs write and read them.

test_that("write_geoeas writes the programs' layout and reads back to the same values", {
  folder <- temp_folder()
  path <- file.path(folder, "d.dat")
  frame <- data.frame(x = c(1, 2.5), `NS:zinc` = c(NA, as_float32(0.1)), big = c(1e21, 1 / 3),
                      check.names = FALSE)
  write_geoeas(frame, path, title = "some data")
  bytes <- readBin(path, "raw", 200)
  expect_identical(rawToChar(bytes),
                   paste0("some data\r\n3\r\nx\r\nNS:zinc\r\nbig\r\n",
                          "1 -999 1e+21\r\n2.5 0.1 0.3333333333333333\r\n"))
  back <- read_geoeas(path)
  expect_identical(attr(back, "title"), "some data")
  expect_identical(names(back), names(frame))
  expect_identical(back$`NS:zinc`, c(-999, as_float32(0.1)))
  expect_identical(back$big, as_float32(frame$big))
})

test_that("a CSV file read as GEO-EAS warns", {
  path <- file.path(temp_folder(), "est.csv")
  writeLines(c("x,y,estimate", "1,2,0.5", "2,3,0.25", "3,4,0.125", "4,5,1"), path)
  expect_warning(read_geoeas(path), "this looks like a CSV file with a header row")
})

test_that("a table written reads back to the same bits", {
  table <- read_table(examples("table.trn"))
  path <- file.path(temp_folder(), "copy.trn")
  write_table(table, path, title = "a copy")
  copy <- read_table(path)
  expect_identical(copy$rows, table$rows)
  expect_identical(copy$limits, table$limits)
  expect_identical(table$counts, c(3L, 5L, 51L))
  expect_output(print(table), "<tavrine table: 3 variables, 5 classes, 51 quantiles>")
})
