// The progress bar of extract on a terminal's stderr:
//   [#########                     ] 003 / 010  1.5 MiB  12.0 MiB/s  0:04 left
// redrawn at most ten times a second, each time fitted to the terminal's
// width as it is then.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace pbx::cli {

double SecondsNow();

// What the bar shows.
struct Progress {
  std::string label;  // before the bar: the archive's name in a batch
  double done = 0;    // the part done, from 0 to 1
  int32_t number = 0, count = 0;
  int64_t bytes = 0;
  double rate = 0;           // bytes a second; 0 while unknown
  double seconds_left = -1;  // below 0 while unknown
};

// The bar's line for a terminal `columns` wide (0: unknown, taken as 80),
// one column short of it, since a line that fills the last column wraps
// on some terminals. Where the whole line would not fit, the bar narrows,
// down to 10 cells; then the rate goes, the time left, the size, and at
// last the bar. A label that leaves no room for a bar goes first.
std::string ProgressLine(const Progress& progress, int columns);

class ProgressBar {
 public:
  // total_bytes: of the entries to write, for the rate's estimate of the
  // time left; 0 when unknown, and the bar then goes by entries.
  ProgressBar(bool enabled, int64_t total_bytes)
      : enabled_(enabled), total_bytes_(total_bytes), start_(SecondsNow()) {}

  // Shown before the bar: the archive's name in a batch.
  void SetLabel(std::string label) { label_ = std::move(label); }
  // Known only once the directory is read.
  void SetTotalBytes(int64_t total_bytes) { total_bytes_ = total_bytes; }
  void Update(int32_t number, int32_t count, int64_t size);
  // Takes the bar off the line before other output.
  void Erase();

  int64_t bytes() const { return bytes_; }
  double seconds() const { return SecondsNow() - start_; }

 private:
  bool enabled_;
  std::string label_;
  int64_t total_bytes_;
  double start_;
  bool shown_ = false;
  double last_draw_ = -1;
  int64_t bytes_ = 0;
};

}  // namespace pbx::cli
