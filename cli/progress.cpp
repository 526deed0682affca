#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "archive/extraction_run.h"
#include "cli/console.h"

namespace pbx::cli {

namespace {

constexpr int kWidth = 30;
constexpr double kMiB = 1048576.0;

// "0:04", "12:31", "1:02:03"
std::string Clock(double seconds) {
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

}  // namespace

double SecondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ProgressBar::Update(int32_t number, int32_t count, int64_t size) {
  if (size > 0) bytes_ += size;
  if (!enabled_) return;
  const double now = SecondsNow();
  if (number != count && now - last_draw_ < 0.1) return;
  last_draw_ = now;
  const double done = total_bytes_ > 0 ? static_cast<double>(bytes_) / total_bytes_
                      : count > 0      ? static_cast<double>(number) / count
                                       : 1.0;
  std::string bar(static_cast<size_t>(kWidth * std::min(done, 1.0)), '#');
  bar.resize(kWidth, ' ');
  const double elapsed = now - start_;
  const double rate = elapsed > 0 ? bytes_ / elapsed : 0;
  std::string timing;
  if (rate > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "  %.1f MiB/s", rate / kMiB);
    timing = text;
    if (total_bytes_ > bytes_) timing += "  " + Clock((total_bytes_ - bytes_) / rate) + " left";
  }
  Printf(Stream::kErr, "\r[%s]%s  %.1f MiB%s\033[K", bar.c_str(),
         ProgressText(number, count).c_str(), bytes_ / kMiB, timing.c_str());
  shown_ = true;
}

void ProgressBar::Erase() {
  if (!shown_) return;
  Write(Stream::kErr, "\r\033[K");
  shown_ = false;
}

}  // namespace pbx::cli
