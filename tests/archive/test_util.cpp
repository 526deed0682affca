/*
 * Builds the bytes of test archives: a 12-byte magic, a little-endian FirstDataOffset, 16-byte
 * records and the data. It also gives tests a temporary directory, whole-file reads and writes, an
 * in-memory archive that fails from a chosen offset, and a window double that logs each call in
 * order. MakeArchive works out the offsets from the entries, so callers only name the contents.
 */
#include "tests/archive/test_util.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pbx::test {

std::string Int32LE(int32_t v) {
  // The cast to uint32_t gives the two's-complement bytes, lowest first: -1 becomes FF FF FF FF
  // and 40 becomes 28 00 00 00.
  auto u = static_cast<uint32_t>(v);
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

std::string Record(const std::string& name, int32_t end_offset) {
  // Longer names are cut to 12 bytes and shorter ones padded with NULs, so each record is 16
  // bytes.
  std::string field = name.substr(0, 12);
  field.resize(12, '\0');
  return field + Int32LE(end_offset);
}

std::string Header(int32_t first_data_offset) {
  return std::string("Pandora.box\0", 12) + Int32LE(first_data_offset);
}

std::string MakeArchive(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  // Data starts after the header and one record per entry; for example, contents "1" and "22" give
  // 48, then end offsets 49 and 51.
  const auto first = static_cast<int32_t>(16 + 16 * entries.size());
  std::string dir, data;
  int32_t end = first;
  for (const auto& [name, bytes] : entries) {
    end += static_cast<int32_t>(bytes.size());
    dir += Record(name, end);
    data += bytes;
  }
  return Header(first) + dir + data;
}

namespace {

void RemoveTree(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a directory is unlinked rather than emptied, and a
  // path that is already gone is skipped.
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : ListDir(path)) RemoveTree(path + "/" + name);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the six X's with a unique
  // suffix.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/pbxtest.XXXXXX";
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() { RemoveTree(path_); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f.good()) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as "<missing>", so a comparison with the expected contents
  // fails with a readable message instead of throwing.
  if (!f) return "<missing>";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  }
  ::closedir(d);
  // readdir gives no set order; sorting makes listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

int64_t MemoryArchive::ReadAt(void* data, size_t n, int64_t offset) {
  // A failure sticks: once a read fails, every later read fails too, even one that starts before
  // fail_at_.
  if (failed_ || (fail_at_ >= 0 && offset >= fail_at_)) {
    failed_ = true;
    return -1;
  }
  int64_t end = std::min<int64_t>(Size(), offset + static_cast<int64_t>(n));
  // A read that begins before fail_at_ is cut short there. With fail_at_ at 5000, a read of 2000
  // bytes at 4000 gives 1000, and the next read, at 5000, fails.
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
  // on_process receives how many times messages have been processed, counting from 1.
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
