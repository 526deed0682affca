/*
 * Draws a one-line progress bar on stderr, redrawn in place with a carriage return and an
 * erase-to-end-of-line sequence. ProgressBar::Update adds up the bytes on every call but draws at
 * most every 0.1 s, except when number equals count. It fills a Progress with the fraction done,
 * the rate and the time left. ProgressLine fits that into the terminal width, dropping parts until
 * a bar of at least kFewestBarCells fits. Erase clears the line only when one is shown.
 */
#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/console.h"
#include "cli/messages.h"

namespace pbx::cli {

namespace {

constexpr int kBarCells = 30;
constexpr int kFewestBarCells = 10;
constexpr int kUsualColumns = 80;
constexpr double kMiB = 1048576.0;

// "0:04", "12:31", "1:02:03"
std::string Clock(double seconds) {
  // Rounds to whole seconds: 3723.4 gives "1:02:03", and 59.6 gives "1:00".
  const long long s = std::llround(seconds);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

// " 003 / 010", as the window program's status line counts.
std::string Count(int32_t number, int32_t count) {
  char text[32];
  std::snprintf(text, sizeof text, " %03d / %03d", static_cast<int>(number),
                static_cast<int>(count));
  return text;
}

std::string MiB(const char* format, double bytes) {
  char text[64];
  std::snprintf(text, sizeof text, format, bytes / kMiB);
  return text;
}

std::string Bar(double done, int cells) {
  // done is clamped to [0, 1], so an overshoot shows a full bar. For example, 0.5 of 30 cells
  // gives 15 '#' padded with spaces to 30.
  std::string bar(static_cast<size_t>(cells * std::clamp(done, 0.0, 1.0)), '#');
  bar.resize(static_cast<size_t>(cells), ' ');
  return "[" + bar + "]";
}

}  // namespace

double SecondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ProgressLine(const Progress& p, int columns) {
  // A width of 0 or below falls back to 80 columns.
  if (columns <= 0) columns = kUsualColumns;
  if (!p.label.empty()) {
    Progress unlabelled = p;
    unlabelled.label.clear();
    // The line is first fitted into the width the label and a space leave. The label is kept only
    // if that line still has a bar; otherwise it is dropped and the line is fitted to the full
    // width.
    const int rest = columns - static_cast<int>(p.label.size()) - 1;
    const std::string line = rest > 0 ? ProgressLine(unlabelled, rest) : "";
    if (line.starts_with("[")) return p.label + " " + line;
    return ProgressLine(unlabelled, columns);
  }
  // One column is kept unused, so the line never fills the last one.
  const long room = columns - 1;
  const std::string count = Count(p.number, p.count);
  std::string size = MiB("  %.1f MiB", static_cast<double>(p.bytes));
  std::string rate = p.rate > 0 ? MiB("  %.1f MiB/s", p.rate) : "";
  std::string left = p.rate > 0 && p.seconds_left >= 0
                         ? "  " + Text(Msg::kTimeLeft, {{"time", Clock(p.seconds_left)}})
                         : "";
  // Each round gives up the least needed part of those left.
  for (std::string* part : {static_cast<std::string*>(nullptr), &rate, &left, &size}) {
    if (part) part->clear();
    const std::string text = count + size + rate + left;
    // The 2 is for the brackets. For example, in 80 columns room is 79; a 10-char count plus 20
    // chars of other parts leaves 47, capped at 30 cells.
    const long cells = std::min<long>(kBarCells, room - 2 - static_cast<long>(text.size()));
    if (cells >= kFewestBarCells) return Bar(p.done, static_cast<int>(cells)) + text;
  }
  // If even the count alone leaves fewer than 10 cells, only the count is shown, cut to the room.
  return count.substr(0, static_cast<size_t>(std::max(room, 0L)));
}

void ProgressBar::Update(int32_t number, int32_t count, int64_t size) {
  if (size > 0) bytes_ += size;
  if (!enabled_) return;
  const double now = SecondsNow();
  // Drawing is throttled to every 0.1 s, but the call for the last entry always draws, so the
  // final state is shown.
  if (number != count && now - last_draw_ < 0.1) return;
  last_draw_ = now;
  Progress p;
  p.label = label_;
  // The fraction is by bytes when a total is known, else by entries, else 1.0. For example, 3 of
  // 12 entries gives 0.25.
  p.done = total_bytes_ > 0 ? static_cast<double>(bytes_) / total_bytes_
           : count > 0      ? static_cast<double>(number) / count
                            : 1.0;
  p.number = number;
  p.count = count;
  p.bytes = bytes_;
  const double elapsed = now - start_;
  p.rate = elapsed > 0 ? bytes_ / elapsed : 0;
  // The time left is set only while bytes remain and the rate is positive.
  if (p.rate > 0 && total_bytes_ > bytes_) p.seconds_left = (total_bytes_ - bytes_) / p.rate;
  // The width as it is now: the user may have made the window narrower.
  Write(Stream::kErr, "\r" + ProgressLine(p, TerminalColumns(Stream::kErr)) + "\033[K");
  shown_ = true;
}

void ProgressBar::Erase() {
  if (!shown_) return;
  // The carriage return plus erase leaves the cursor at the start of an empty line.
  Write(Stream::kErr, "\r\033[K");
  shown_ = false;
}

}  // namespace pbx::cli
