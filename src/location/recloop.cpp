#include "location/recloop.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "location/block_pipeline.hpp"
#include "location/block_work.hpp"
#include "location/location_engine.hpp"
#include "location/output_file.hpp"
#include "location/record_splitter.hpp"
#include "text/run_failure.hpp"

namespace tavrine {

namespace {

#ifdef TAVRINE_REFERENCE_ENGINE
constexpr bool kFastEngine = false;
#else
constexpr bool kFastEngine = true;
#endif

// Records per block: about 2^22 discretisation points, so that a thread is
// busy for a while between hand-overs and the blocks go round the threads
// even when a location has millions of points; at most 1024 records, so that
// the blocks in flight take little memory and stay in the caches (larger
// blocks and read or write buffers were measured slower).
std::size_t block_records(const DiscretisationCounts& counts) {
  constexpr std::int64_t kPoints = std::int64_t{1} << 22;
  constexpr std::int64_t kMost = 1024;
  constexpr std::int64_t kLeast = 32;
  const std::int64_t points = std::max<std::int64_t>(
      std::int64_t{std::max(counts.n1, 1)} * std::max(counts.n2, 1) * std::max(counts.n3, 1), 1);
  return static_cast<std::size_t>(std::clamp(kPoints / points, kLeast, kMost));
}

std::uint64_t file_size(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// Writes finished blocks in input order and keeps the count of locations.
class BlockWriter {
 public:
  BlockWriter(RecordLoopFiles& files, const LoopOptions& options)
      : files_(files), options_(options) {
    progress_.bytes_total = file_size(files.estimation.front()->file.fd());
  }

  // Writes the block's lines; throws what stopped the run there, if
  // anything did. True while the data go on.
  bool write(const RecordBlock& block) {
    files_.output->lines(std::string_view(block.output.data(), block.output_size));
    progress_.written += block.written;
    progress_.rejected += block.rejected;
    tally_.merge(block.tally);
    progress_.bytes_read = block.bytes_read;
    report_progress();
    if (block.stop) std::rethrow_exception(block.stop);
    return block.ending == RecordBlock::Ending::none;
  }

  std::uint64_t written() const { return progress_.written; }
  const LocationTally& tally() const { return tally_; }

 private:
  void report_progress() {
    if (options_.progress) options_.progress(progress_);
  }

  RecordLoopFiles& files_;
  const LoopOptions& options_;
  LoopProgress progress_;
  LocationTally tally_;
};

// Warnings are for runs that go to their end: a faulty run has its detail
// line instead.
void warn(const LoopOptions& options, RecordSplitter& splitter) {
  for (const std::string& warning : splitter.take_warnings()) {
    if (options.warning) options.warning(warning);
  }
}

// The warning for estimation files of different lengths, or without data.
void check_lengths(const RecordBlock& last, const RecordLoopFiles& files,
                   const LoopOptions& options, std::uint64_t written) {
  const std::size_t ended = last.ending_file;
  const int more = RecordSplitter::file_with_more_data(ended, last);
  if (!options.warning) return;
  if (more < 0 && written == 0) {
    options.warning("warning: " + files.estimation[ended]->file.name() +
                    ": no data line after its header; no location written, the output file "
                    "holds its header only");
  }
  if (more < 0) return;
  const std::string locations = std::to_string(written) + (written == 1 ? " location" : " locations");
  options.warning("warning: " + files.estimation[ended]->file.name() + ": its data lines end after " +
                  locations + ", but " + files.estimation[static_cast<std::size_t>(more)]->file.name() +
                  " has more; " + locations + " written");
}

// The warnings about the locations written: rejections, grid points past
// the table's rows.
void warn_of_tally(const LocationTally& tally, const RecordLoopFiles& files,
                   const LoopOptions& options) {
  if (!options.warning) return;
  std::vector<TalliedFile> named;
  for (const auto& input : files.estimation) {
    named.push_back({input->file.name(), input->estimate_column, input->variance_column});
  }
  for (const std::string& warning : tally_warnings(tally, named)) options.warning(warning);
}

// Every block read, worked on and written by the calling thread.
void single_thread_loop(RecordSplitter& splitter, BlockWorker& worker, BlockWriter& writer,
                        RecordBlock& block, std::size_t records) {
  do {
    splitter.fill(block, records);
    worker.work(block);
  } while (writer.write(block));
}

// The calling thread reads blocks and writes them back in order; the
// threads of the pipeline, and the calling thread while it waits, work on
// them in between. The blocks in flight are
// bounded, and so is the memory.
const RecordBlock* threaded_loop(RecordSplitter& splitter, const BlockContext& context,
                                 const LocationEngine& engine, BlockWriter& writer,
                                 const LoopOptions& options, std::size_t records,
                                 std::vector<std::unique_ptr<RecordBlock>>& blocks) {
  // Two blocks beyond one per thread: reading a block takes little, so the
  // blocks go round quickly, and a block more is memory touched for the
  // first time (about 300 KB for three variables).
  const std::size_t depth = static_cast<std::size_t>(options.threads) + 2;
  std::deque<RecordBlock*> free_blocks;
  for (std::size_t k = 0; k < depth; ++k) {
    blocks.push_back(std::make_unique<RecordBlock>());
    free_blocks.push_back(blocks.back().get());
  }
  const auto make_work = [&context, &engine]() -> BlockPipeline::Work {
    auto worker = std::make_shared<BlockWorker>(context, engine);
    return [worker](RecordBlock& block) { worker->work(block); };
  };
  // The calling thread is one of the threads: between reading and writing
  // it works on blocks too, with its means made once the other threads have
  // their first blocks.
  BlockPipeline pipeline(options.threads - 1, make_work);
  BlockPipeline::Work own_work;
  bool reading = true;
  for (;;) {
    while (reading && !free_blocks.empty()) {
      RecordBlock* block = free_blocks.front();
      free_blocks.pop_front();
      splitter.fill(*block, records);
      reading = block->ending == RecordBlock::Ending::none;
      pipeline.hand_over(block);
    }
    if (!own_work) own_work = make_work();
    RecordBlock* finished = pipeline.take_back(own_work);
    if (!writer.write(*finished)) return finished;
    free_blocks.push_back(finished);
  }
}

}  // namespace

void RECLOOP(std::int32_t variable_count, const DiscretisationCounts& counts,
             const TransformTable& table, text::Console& console, RecordLoopFiles& files,
             const LoopOptions& options) {
  console.line(text::FreeFormatLine().view());
  console.line(text::FreeFormatLine().text(" Starting main loop over the input data").view());
  console.flush();

  const LocationEngine engine(variable_count, counts, table, options.integration, kFastEngine,
                              options.distribution, options.threads);
  BlockContext context(files.estimation, variable_count, options.kept_columns);
  context.block_kriging = options.block_kriging;
  context.reach = grid_reach(counts, options.integration, table.first_variable_passthrough);
  if (options.check_coordinates) {
    context.coordinates = coordinate_pairs(files.estimation, options.kept_columns);
    context.coordinate_prefixes = coordinate_prefixes(context.coordinates);
  }
  RecordSplitter splitter(files.estimation);
  BlockWriter writer(files, options);
  const std::size_t records = block_records(counts);
  const RecordBlock* last = nullptr;
  std::vector<std::unique_ptr<RecordBlock>> blocks;
  if (options.threads <= 1 || !kFastEngine) {
    blocks.push_back(std::make_unique<RecordBlock>());
    BlockWorker worker(context, engine);
    single_thread_loop(splitter, worker, writer, *blocks.back(), records);
    last = blocks.back().get();
  } else {
    last = threaded_loop(splitter, context, engine, writer, options, records, blocks);
  }
  warn(options, splitter);
  check_lengths(*last, files, options, writer.written());
  warn_of_tally(writer.tally(), files, options);

  files.output->close();
  files.output.reset();
  files.estimation.clear();
}

}  // namespace tavrine
