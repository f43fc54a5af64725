#pragma once
// How far the record loop has come, shown on a terminal.
#include <functional>
#include <string>
#include <string_view>

#include "location/recloop.hpp"

namespace tavrine {

// A progress line redrawn in place while the record loop runs, and a
// summary at its end. Nothing is drawn in the first second (a short run
// shows only the summary) and the line is redrawn at most four times a
// second. `update` is the loop's progress hook; `clear` and `finish` are
// called once the loop has returned (or failed), from the thread that
// started it, so that the display needs no lock.
class ProgressDisplay {
 public:
  // Seconds on a clock that never goes back.
  using Clock = std::function<double()>;
  // Writes text to the terminal as it stands.
  using Sink = std::function<void(std::string_view)>;

  // Time zero is now.
  ProgressDisplay(Clock clock, Sink sink);

  // The loop's latest counts; redraws the line when it is time to.
  void update(const LoopProgress& progress);
  // Removes the line, so that other text can follow on the terminal.
  void clear();
  // The end of a complete loop: removes the line and writes the summary
  // of the last counts (none when the loop never reported).
  void finish();

 private:
  Clock clock_;
  Sink sink_;
  double start_ = 0.0;
  double last_draw_ = 0.0;
  std::size_t drawn_width_ = 0;  // 0: no line on the terminal
  bool reported_ = false;
  LoopProgress latest_;
};

// The display on standard error, with the steady clock.
ProgressDisplay standard_error_progress();

// "tavrine: 150000 locations, 18750 a second, 45 % done, 10 s left" (the
// last two only when the estimation file's size is known).
std::string progress_line(const LoopProgress& progress, double elapsed);
// "tavrine: 200000 locations written (312 rejected as -999.0) in 8.1 s".
std::string summary_line(const LoopProgress& progress, double elapsed);
// "0.4 s", "12 s", "3 min 05 s", "2 h 03 min".
std::string duration_text(double seconds);

}  // namespace tavrine
