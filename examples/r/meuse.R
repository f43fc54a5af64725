# From samples to a probability map, on R's meuse data (sp): zinc in the
# topsoil of a flood plain of the river Meuse, 155 samples.
#
#   Rscript examples/r/meuse.R [FOLDER]
#
# makes the table and the normal scores of zinc, fits a variogram to the
# scores and krige them (simple kriging, mean 0) onto meuse.grid with gstat,
# back-transforms the kriged scores exactly, and maps the probability that
# zinc reaches 720 ppm; with FOLDER, the maps are drawn into FOLDER/meuse.png.
library(sp)
library(gstat)
library(tavrine)

folder <- commandArgs(trailingOnly = TRUE)[1]

data(meuse, package = "sp")
data(meuse.grid, package = "sp")
coordinates(meuse) <- ~ x + y
gridded(meuse.grid) <- ~ x + y

# 1. The table and the samples' normal scores (column NS.zinc).
made <- tavrine::make_table(meuse, "zinc")
meuse <- made$data

# 2. Variogram of the scores and simple kriging onto the grid.
experimental <- variogram(NS.zinc ~ 1, meuse)
model <- fit.variogram(experimental, vgm(0.8, "Sph", 900, 0.2))
kriged <- krige(NS.zinc ~ 1, meuse, meuse.grid, model = model, beta = 0, debug.level = 0)

# 3. Back in ppm: the mean and variance of zinc in every cell, the
# probability of 720 ppm or more and the median.
cells <- tavrine::back_transform(kriged, made$table)
cells <- tavrine::local_distribution(cells, made$table, cutoffs = 720, percentiles = 50)
print(summary(cells@data[c("mean_1", "variance_1", "prob_1_720", "p50_1")]))
cat(sprintf("cells with zinc above 720 ppm more likely than not: %d of %d\n",
            sum(cells$prob_1_720 > 0.5), nrow(cells@data)))

if (!is.na(folder)) {
  png(file.path(folder, "meuse.png"), width = 1200, height = 560, res = 110)
  colours <- hcl.colors(64, "viridis")
  print(spplot(cells, "mean_1", main = "mean zinc (ppm)", col.regions = colours),
        split = c(1, 1, 2, 1), more = TRUE)
  print(spplot(cells, "prob_1_720", main = "probability of 720 ppm or more",
               col.regions = colours, at = seq(0, 1, by = 0.05)), split = c(2, 1, 2, 1))
  invisible(dev.off())
}
