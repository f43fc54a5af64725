#pragma once
// Worker threads that work on blocks handed to them in order, each block
// taken back, finished, in the order it was handed over.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "location/record_block.hpp"

namespace tavrine {

class BlockPipeline {
 public:
  // `work` is called on each block by one of `threads` threads, each with
  // its own state made by `make_work` on that thread.
  using Work = std::function<void(RecordBlock&)>;
  BlockPipeline(int threads, const std::function<Work()>& make_work);
  // Stops the threads, also when the run is ending on a fault: blocks not
  // yet worked on are dropped.
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  void hand_over(RecordBlock* block);
  // The oldest block handed over, once it is finished; nullptr when none is
  // in flight. While it is not, the calling thread works on the blocks no
  // thread has taken yet with `own_work`, so that it adds to the threads
  // instead of waiting for them.
  RecordBlock* take_back(const Work& own_work);
  std::size_t in_flight() const { return in_flight_.size(); }

 private:
  void run(const std::function<Work()>& make_work);
  // Works on the oldest waiting block with the lock released, and files it
  // as done. Called with the lock held.
  void work_on_next(std::unique_lock<std::mutex>& guard, const Work& work);
  void stop_threads();

  std::mutex lock_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::deque<RecordBlock*> waiting_;  // handed over, not yet taken by a thread
  std::deque<RecordBlock*> in_flight_;  // handed over, not yet taken back, oldest first
  std::vector<RecordBlock*> done_;
  std::exception_ptr failure_;  // a thread's own failure (out of memory)
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tavrine
