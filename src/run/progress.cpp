/*
 * Shows a single status line that redraws itself during a long loop, then replaces it with a
 * summary. Updates store the latest counts, but drawing waits for the first second and then for
 * the pause between redraws. Time and output come in through the clock and sink, so the display
 * logic touches neither directly.
 */
#include "run/progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace tavrine {

namespace {

constexpr double kFirstDraw = 1.0;     // seconds into the loop
constexpr double kRedrawPause = 0.25;  // at most four lines a second

std::string two_digits(long value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::string duration_text(double seconds) {
  // Written as a negation so that NaN becomes 0 as well.
  if (!(seconds >= 0.0)) seconds = 0.0;
  const double tenths = std::round(std::min(seconds, 1e9) * 10.0);
  // Rounding comes before the choice of format: 9.94 gives "9.9 s", but 9.96 rounds to 100 tenths
  // and gives "10 s", not "10.0 s".
  if (tenths < 100.0) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f s", tenths / 10.0);
    return text;
  }
  // Rounded before the split, so 59.5 gives "1 min 00 s" and never "60 s".
  const long whole = std::lround(tenths / 10.0);
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return std::to_string(whole / 60) + " min " + two_digits(whole % 60) + " s";
  return std::to_string(whole / 3600) + " h " + two_digits(whole / 60 % 60) + " min";
}

std::string progress_line(const LoopProgress& progress, double elapsed) {
  std::string line = "tavrine: " + std::to_string(progress.written) + " locations";
  if (elapsed > 0.0) {
    const double rate = static_cast<double>(progress.written) / elapsed;
    line += ", " + std::to_string(static_cast<std::uint64_t>(rate)) + " a second";
  }
  // Needs bytes read, since the estimate divides by the share done.
  if (progress.bytes_total > 0 && progress.bytes_read > 0) {
    const double done = std::min(
        1.0, static_cast<double>(progress.bytes_read) / static_cast<double>(progress.bytes_total));
    line += ", " + std::to_string(static_cast<int>(done * 100.0)) + " % done";
    // Assumes a steady pace: 10 s for 25 % leaves 10 * 0.75 / 0.25 = 30 s.
    line += ", " + duration_text(elapsed * (1.0 - done) / done) + " left";
  }
  return line;
}

std::string summary_line(const LoopProgress& progress, double elapsed) {
  return "tavrine: " + std::to_string(progress.written) + " locations written (" +
         std::to_string(progress.rejected) + " rejected as -999.0) in " + duration_text(elapsed);
}

ProgressDisplay::ProgressDisplay(Clock clock, Sink sink)
    : clock_(std::move(clock)), sink_(std::move(sink)), start_(clock_()) {}

void ProgressDisplay::update(const LoopProgress& progress) {
  // Stored before the early returns, so the summary has the last counts even if they were never
  // drawn.
  latest_ = progress;
  reported_ = true;
  const double now = clock_();
  if (now - start_ < kFirstDraw) return;
  if (drawn_width_ > 0 && now - last_draw_ < kRedrawPause) return;
  const std::string line = progress_line(progress, now - start_);
  // Blanks over what is left of a longer line before.
  std::string text = "\r" + line;
  if (line.size() < drawn_width_) text.append(drawn_width_ - line.size(), ' ');
  sink_(text);
  // Also the sign that a line is on screen, hence at least 1.
  drawn_width_ = std::max<std::size_t>(line.size(), 1);
  last_draw_ = now;
}

void ProgressDisplay::clear() {
  if (drawn_width_ == 0) return;
  sink_("\r" + std::string(drawn_width_, ' ') + "\r");
  drawn_width_ = 0;
}

void ProgressDisplay::finish() {
  const double elapsed = clock_() - start_;
  clear();
  // Without any update there is no summary.
  if (reported_) sink_(summary_line(latest_, elapsed) + "\n");
}

ProgressDisplay standard_error_progress() {
  auto clock = [] {
    // A steady clock keeps elapsed times right when the system time is changed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  auto sink = [](std::string_view text) {
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  };
  return ProgressDisplay(clock, sink);
}

}  // namespace tavrine
