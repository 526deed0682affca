/*
 * File helpers for tests that carry each path as a UTF-8 std::string, turned into a
 * std::filesystem::path by U8Path and back by U8String. ReadFile, Exists, IsDirectory and ListDir
 * report trouble through their result, such as "<missing>", false or no names. WriteFile, MakeDir
 * and the TempDir constructor throw instead, since a test cannot go on without what they make.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace pbx::test {

namespace fs = std::filesystem;

fs::path U8Path(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string U8String(const fs::path& path) {
  const std::u8string s = path.generic_u8string();
  return std::string(s.begin(), s.end());
}

TempDir::TempDir() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // create_directory gives false for a name already taken, so a clash with an existing folder
    // just draws another random name.
    const fs::path candidate = base / ("pbxtest-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = U8String(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // Errors are dropped so the destructor never throws, which would end the test binary while
  // unwinding.
  std::error_code ignored;
  fs::remove_all(U8Path(path_), ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(U8Path(path), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream's flags stay set after a failed open or write, so this one check covers both.
  if (!f.flush()) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(U8Path(path), std::ios::binary);
  if (!f) return "<missing>";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  std::error_code error;
  // symlink_status looks at the link itself rather than what it leads to.
  return fs::exists(fs::symlink_status(U8Path(path), error));
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(U8Path(path), error);
}

void MakeDir(const std::string& path) {
  std::error_code error;
  // create_directory also gives false when the folder is already there, so an existing folder
  // throws too.
  if (!fs::create_directory(U8Path(path), error))
    throw std::runtime_error("cannot make the folder " + path);
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // A read error ends the loop, and the names read so far are still returned.
  for (fs::directory_iterator it(U8Path(path), error), end; !error && it != end;
       it.increment(error))
    names.push_back(U8String(it->path().filename()));
  // Directory order is unspecified, so sorting makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> DirContents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : ListDir(dir)) {
    const std::string path = dir + "/" + name;
    std::error_code error;
    // A link is judged by itself, so even a link to an ordinary file reads as "<not a file>".
    const bool ordinary = fs::is_regular_file(fs::symlink_status(U8Path(path), error));
    files[name] = ordinary ? ReadFile(path) : "<not a file>";
  }
  return files;
}

}  // namespace pbx::test
