// The public back-transformation of arrays: locations taken in chunks by
// every thread, each chunk through the same engine as the program's record
// loop, so that the results are the program's and never depend on the
// thread count.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "integration/local_distribution.hpp"
#include "location/location.hpp"
#include "location/location_engine.hpp"
#include "table/transform_table.hpp"
#include "tavrine/tavrine.hpp"

namespace tavrine {

namespace {

// Locations a thread claims at a time, and the size of its buffers in work(). Up to 1024 locations
// make one chunk, so they run on the calling thread alone.
constexpr std::size_t kChunk = 1024;

// Callers build the message even when the condition holds, so this suits checks made once per call
// or column, not the loops over locations.
void require(bool condition, const std::string& what) {
  if (!condition) throw Error(what);
}

std::string plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Works for input and output columns alike. work() indexes the columns by variable and location
// without further checks, so count, length and data pointer must all be settled here.
template <typename C>
void check_columns(std::span<const C> columns, std::size_t variables, std::size_t size,
                   const char* what) {
  require(columns.size() == variables, std::string("the table is made for ") +
                                           plural(variables, "variable") + ": " +
                                           plural(variables, "column") + " of " + what +
                                           " expected, not " + std::to_string(columns.size()));
  for (std::size_t k = 0; k < columns.size(); ++k) {
    require(columns[k].size == size, std::string(what) + " of variable " + std::to_string(k + 1) +
                                         " hold " + std::to_string(columns[k].size) +
                                         " values; every column must hold " +
                                         std::to_string(size) + ", as many as the estimates of variable 1");
    // A null pointer is accepted for a column without values, since nothing is then read or
    // written through it.
    require(size == 0 || columns[k].data != nullptr,
            std::string(what) + " of variable " + std::to_string(k + 1) + " have no data");
  }
}

// When `integration` is set it decides alone and `weights` is not even looked at; otherwise
// `weights` chooses between two of the three modes. The throws after the switches are reached by a
// value outside the enumerators, such as one cast from an integer.
IntegrationMode integration_of(const BackTransformOptions& options) {
  if (options.integration) {
    switch (*options.integration) {
      case Integration::density:
        return IntegrationMode::density;
      case Integration::equal:
        return IntegrationMode::equal;
      case Integration::exact:
        return IntegrationMode::exact;
    }
    throw Error("the integration must be density, equal or exact");
  }
  switch (options.weights) {
    case Weights::density:
      return IntegrationMode::density;
    case Weights::equal:
      return IntegrationMode::equal;
  }
  throw Error("weights must be density or equal");
}

// The options' cut-offs and percentiles, checked against the table.
integration::DistributionRequest request_of(const Table& table,
                                            const BackTransformOptions& options) {
  integration::DistributionRequest request;
  // Variables are numbered from 1 here, unlike the column indices in work(), which start at 0.
  for (const CutoffList& list : options.cutoffs) {
    require(list.variable >= 1 && list.variable <= table.variable_count(),
            "a cut-off's variable must be one of the table's " +
                plural(static_cast<std::size_t>(table.variable_count()), "variable") + ", not " +
                std::to_string(list.variable));
    require(!list.values.empty(), "the cut-offs of variable " + std::to_string(list.variable) +
                                      " are an empty list");
    request.cutoffs.push_back({list.variable, list.values});
  }
  for (float p : options.percentiles) {
    // Both bounds are excluded. A NaN fails both comparisons and is refused too.
    require(p > 0.0f && p < 100.0f, "a percentile must lie strictly between 0 and 100, not " +
                                        integration::shortest_text(p));
  }
  request.percentiles = options.percentiles;
  return request;
}

// One thread's share: chunk after chunk, until none is left.
void work(const LocationEngine& engine, std::span<const Column> estimates,
          std::span<const Column> variances, std::span<const OutputColumn> means,
          std::span<const OutputColumn> result_variances,
          std::span<const OutputColumn> distribution, std::size_t size,
          std::atomic<std::size_t>& next_chunk) {
  // The buffers and the Worker are made once per thread and reused for each chunk it takes; the
  // engine itself is shared and const.
  const std::size_t variables = estimates.size();
  std::vector<Location> locations(kChunk);
  const std::size_t further = distribution.size();
  std::vector<float> columns(kChunk * further);
  LocationEngine::Worker worker(engine);
  for (;;) {
    // The atomic increment gives each chunk number to one thread only, so threads write to
    // separate locations of the output columns and need no lock there.
    const std::size_t first = next_chunk.fetch_add(1) * kChunk;
    if (first >= size) return;
    // The last chunk may be short: with 2500 locations, chunk 2 starts at 2048 and holds 452.
    const std::size_t count = std::min(kChunk, size - first);
    for (std::size_t i = 0; i < count; ++i) {
      Location& location = locations[i];
      // Strides count values, not bytes, because they scale an index into a typed pointer.
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(first + i);
      for (std::size_t k = 0; k < variables; ++k) {
        location.estimate[k] = estimates[k].data[at * estimates[k].stride];
        location.variance[k] = variances[k].data[at * variances[k].stride];
        // The buffer still holds the previous chunk's results; resetting them keeps an old value
        // from passing for a result of this location.
        location.mean[k] = kMissing;
        location.result_variance[k] = kMissing;
      }
    }
    // transform() hands a failure back through `stop`. It is rethrown before the copying below, so
    // a failing chunk writes nothing to the output columns, though chunks finished earlier keep
    // their results.
    std::exception_ptr stop;
    worker.transform(std::span(locations.data(), count), stop, columns.data());
    if (stop) std::rethrow_exception(stop);
    for (std::size_t i = 0; i < count; ++i) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(first + i);
      for (std::size_t k = 0; k < variables; ++k) {
        means[k].data[at * means[k].stride] = locations[i].mean[k];
        result_variances[k].data[at * result_variances[k].stride] =
            locations[i].result_variance[k];
      }
      // `columns` holds the further values location by location, `further` of them each: with 3
      // columns, location 2 has its values at 6, 7 and 8.
      for (std::size_t c = 0; c < further; ++c) {
        distribution[c].data[at * distribution[c].stride] = columns[i * further + c];
      }
    }
  }
}

}  // namespace

// Passes no distribution columns, so the full overload accepts the call only if the options'
// request comes to 0 columns.
void back_transform(const Table& table, std::span<const Column> estimates,
                    std::span<const Column> variances, std::span<const OutputColumn> means,
                    std::span<const OutputColumn> result_variances,
                    const BackTransformOptions& options) {
  back_transform(table, estimates, variances, means, result_variances, {}, options);
}

// Uses the same request_of() as the transformation, so cut-offs or percentiles refused there throw
// here as well.
std::vector<std::string> distribution_column_names(const Table& table,
                                                   const BackTransformOptions& options) {
  return integration::column_names(request_of(table, options), table.variable_count());
}

void back_transform(const Table& table, std::span<const Column> estimates,
                    std::span<const Column> variances, std::span<const OutputColumn> means,
                    std::span<const OutputColumn> result_variances,
                    std::span<const OutputColumn> distribution,
                    const BackTransformOptions& options) {
  const std::size_t variables = static_cast<std::size_t>(table.variable_count());
  // The number of columns is not checked yet, so an empty list must not be indexed;
  // check_columns() compares it with the table's next.
  const std::size_t size = estimates.empty() ? 0 : estimates[0].size;
  check_columns(estimates, variables, size, "estimates");
  check_columns(variances, variables, size, "variances");
  check_columns(means, variables, size, "means");
  check_columns(result_variances, variables, size, "result variances");
  require(options.discretization >= 1, "the discretization must be 1 or more, not " +
                                           std::to_string(options.discretization));
  // Options are turned into a mode and a request before any thread starts, so a bad one throws
  // with the outputs untouched.
  const IntegrationMode integration = integration_of(options);
  const integration::DistributionRequest request = request_of(table, options);
  const std::size_t further = request.column_count(table.variable_count());
  require(distribution.size() == further,
          std::to_string(further) + " columns for the cut-offs and percentiles expected, not " +
              std::to_string(distribution.size()));
  for (const OutputColumn& column : distribution) {
    require(column.size == size, "every column of the cut-offs and percentiles must hold " +
                                     std::to_string(size) + " values, as many as the estimates");
    require(size == 0 || column.data != nullptr, "a column of the cut-offs and percentiles has no data");
  }
  // Rounded up, so that a partial chunk counts: 2500 locations give 3 chunks. No more threads than
  // chunks are used, and without locations the count is 0 and the call returns, after its
  // arguments have been checked.
  const std::size_t chunks = (size + kChunk - 1) / kChunk;
  const std::size_t threads =
      std::min<std::size_t>(static_cast<std::size_t>(thread_count(options.threads)), chunks);
  if (threads == 0) return;

  const std::int32_t k = static_cast<std::int32_t>(variables);
  const LocationEngine engine(k, discretisation_counts(k, options.discretization),
                              table.internal(), integration, true, &request,
                              static_cast<int>(threads));
  std::atomic<std::size_t> next_chunk{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  // Run by every thread, the calling one included. An exception leaving a helper's function would
  // end the program, so it is caught and kept here; if several threads fail, the first to take the
  // lock is reported.
  auto share = [&] {
    try {
      work(engine, estimates, variances, means, result_variances, distribution, size, next_chunk);
    } catch (...) {
      next_chunk.store(chunks);  // the others stop at their next chunk
      const std::lock_guard lock(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  // Declared after everything `share` refers to, so if starting a thread throws, the helpers
  // already running are joined before those objects go.
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(share);
  share();
  helpers.clear();  // joins
  // Read without the lock, as every helper has been joined by now.
  if (failure) std::rethrow_exception(failure);
}

// Wraps each array as a column of stride 1, copying pointers and not values. The temporary lists
// last until the call returns, which is as long as the spans over them are used.
void back_transform(const Table& table, std::span<const std::span<const float>> estimates,
                    std::span<const std::span<const float>> variances,
                    std::span<const std::span<float>> means,
                    std::span<const std::span<float>> result_variances,
                    const BackTransformOptions& options) {
  auto columns = [](auto arrays) {
    std::vector<Column> out;
    for (auto array : arrays) out.push_back({array.data(), array.size(), 1});
    return out;
  };
  auto outputs = [](auto arrays) {
    std::vector<OutputColumn> out;
    for (auto array : arrays) out.push_back({array.data(), array.size(), 1});
    return out;
  };
  back_transform(table, columns(estimates), columns(variances), outputs(means),
                 outputs(result_variances), options);
}

}  // namespace tavrine
