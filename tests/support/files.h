// Files and folders for tests, with UTF-8 paths on every platform.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pbx::test {

// A UTF-8 path as std::filesystem takes it; a plain std::string would be
// read in the ANSI code page on Windows.
std::filesystem::path U8Path(const std::string& utf8);
std::string U8String(const std::filesystem::path& path);

// A folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Throws when the file cannot be written.
void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes; "<missing>" when it cannot be read.
std::string ReadFile(const std::string& path);
// True when something has that name, a dangling link included.
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
// Throws when the folder cannot be made.
void MakeDir(const std::string& path);
// The names in a folder, sorted; none when it is no folder.
std::vector<std::string> ListDir(const std::string& path);
// Name -> content of everything in a folder (not recursive); what is no
// ordinary file has the content "<not a file>".
std::map<std::string, std::string> DirContents(const std::string& dir);

}  // namespace pbx::test
