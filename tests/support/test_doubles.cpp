#include "tests/support/test_doubles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pbx::test {

int64_t MemoryArchive::ReadAt(void* data, size_t n, int64_t offset) {
  if (Failed() || (fail_at_ >= 0 && offset >= fail_at_)) {
    Fail(SystemError(Operation::kRead, path(), EIO));
    return -1;
  }
  int64_t end = std::min<int64_t>(Size(), offset + static_cast<int64_t>(n));
  if (fail_at_ >= 0) end = std::min(end, fail_at_);
  if (end <= offset) return 0;
  std::memcpy(data, bytes_.data() + offset, static_cast<size_t>(end - offset));
  return end - offset;
}

std::string ScriptedWindow::InputPathText() {
  calls.push_back("InputPathText");
  return input_path;
}
std::string ScriptedWindow::OutputDirText() {
  calls.push_back("OutputDirText");
  return output_dir;
}
void ScriptedWindow::ClearList() {
  calls.push_back("ClearList");
  list.clear();
}
void ScriptedWindow::AppendListLine(const std::string& line) {
  calls.push_back("Append " + line);
  list.push_back(line);
}
void ScriptedWindow::SetActCaption(const std::string& c) {
  calls.push_back("Caption " + c);
  caption = c;
}
void ScriptedWindow::SetProgressText(const std::string& text) {
  calls.push_back("Progress" + text);
  progress = text;
}
void ScriptedWindow::SetRunning(bool v) {
  calls.push_back(v ? "Running 1" : "Running 0");
  running = v;
}
void ScriptedWindow::SetStopRequested(bool v) {
  calls.push_back(v ? "StopRequested 1" : "StopRequested 0");
  stop_requested = v;
}
void ScriptedWindow::ProcessMessages() {
  calls.push_back("ProcessMessages");
  if (on_process) on_process(++serviced_);
}
void ScriptedWindow::MessageBox(const std::string& text, const std::string& cap,
                                unsigned style) {
  calls.push_back("MessageBox " + text + "|" + cap + "|" + std::to_string(style));
}

std::vector<std::string> ScriptedWindow::Messages() const {
  std::vector<std::string> boxes;
  for (const std::string& c : calls)
    if (c.rfind("MessageBox ", 0) == 0) boxes.push_back(c.substr(11));
  return boxes;
}

}  // namespace pbx::test
