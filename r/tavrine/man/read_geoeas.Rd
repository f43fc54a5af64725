\name{read_geoeas}
\alias{read_geoeas}
\alias{write_geoeas}
\title{GEO-EAS files as the programs read and write them}
\description{
\code{read_geoeas} reads a GEO-EAS file (a title line, the column count,
one name per line, then free-format data lines) with the programs' own
reader; \code{write_geoeas} writes one as the programs write their files:
names one per line, CR LF line ends, a missing value as a number.
}
\usage{
read_geoeas(path)
write_geoeas(data, path, title = NULL, missing = -999)
}
\arguments{
\item{path}{the file.}
\item{data}{a data.frame, all of its columns numeric; of an sp object its coordinates and attributes are written, of an sf object its attributes without the geometry.}
\item{title}{the first line; by default \code{attr(data, "title")}, else "tavrine data".}
\item{missing}{the number written for \code{NA} (the programs take -999 as missing).}
}
\value{
\code{read_geoeas}: a data.frame with the file's names as they stand
(\code{data[["NS:zinc"]]}) and the 32-bit values the programs take from
the text; the title in \code{attr(, "title")}. It warns when most names are
numbers (a CSV file read this way). \code{write_geoeas} returns \code{data}
invisibly; each value is written as the shortest text that reads back the
same (as a 32-bit value when it is one).
}
\examples{
path <- tempfile(fileext = ".dat")
write_geoeas(data.frame(x = 1:3, zinc = c(120.5, NA, 980)), path, title = "zinc")
read_geoeas(path)
}
