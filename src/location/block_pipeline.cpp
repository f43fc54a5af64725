/*
 * Spreads work on record blocks over threads sharing queues under one mutex, and gives the blocks
 * back in hand-over order. A block moves from waiting_ to done_ once worked on, while in_flight_
 * keeps the order. The thread that takes blocks back works on waiting ones too.
 */
#include "location/block_pipeline.hpp"

#include <algorithm>

namespace tavrine {

BlockPipeline::BlockPipeline(int threads, const std::function<Work()>& make_work) {
  try {
    for (int t = 0; t < threads; ++t) threads_.emplace_back([this, make_work] { run(make_work); });
  } catch (...) {
    // The destructor does not run when the constructor throws, and destroying a joinable
    // std::thread ends the program, so threads already started are joined here.
    stop_threads();
    throw;
  }
}

BlockPipeline::~BlockPipeline() { stop_threads(); }

void BlockPipeline::stop_threads() {
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void BlockPipeline::run(const std::function<Work()>& make_work) {
  Work work;
  try {
    work = make_work();
  } catch (...) {
    const std::lock_guard guard(lock_);
    if (!failure_) failure_ = std::current_exception();
    block_done_.notify_all();
    return;
  }
  std::unique_lock guard(lock_);
  for (;;) {
    work_ready_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    work_on_next(guard, work);
  }
}

void BlockPipeline::work_on_next(std::unique_lock<std::mutex>& guard, const Work& work) {
  RecordBlock* block = waiting_.front();
  waiting_.pop_front();
  guard.unlock();
  try {
    work(*block);
  } catch (...) {
    // The fault travels with its block, which then has no output, so the thread goes on to further
    // blocks.
    block->stop = std::current_exception();
    block->written = 0;
    block->output_size = 0;
  }
  guard.lock();
  done_.push_back(block);
  block_done_.notify_all();
}

void BlockPipeline::hand_over(RecordBlock* block) {
  {
    const std::lock_guard guard(lock_);
    waiting_.push_back(block);
    in_flight_.push_back(block);
  }
  work_ready_.notify_one();
}

RecordBlock* BlockPipeline::take_back(const Work& own_work) {
  std::unique_lock guard(lock_);
  if (in_flight_.empty()) return nullptr;
  RecordBlock* const oldest = in_flight_.front();
  const auto finished = [&] { return std::find(done_.begin(), done_.end(), oldest) != done_.end(); };
  while (!failure_ && !finished()) {
    if (waiting_.empty()) {
      // With A and B handed over and A on a thread, the caller does B, then waits here for A; the
      // next call finds B in done_.
      block_done_.wait(guard);
    } else {
      work_on_next(guard, own_work);
    }
  }
  if (failure_) std::rethrow_exception(failure_);
  done_.erase(std::find(done_.begin(), done_.end(), oldest));
  in_flight_.pop_front();
  return oldest;
}

}  // namespace tavrine
