// Running the built pbx from tests, and the files around it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/archive_bytes.h"
#include "tests/support/files.h"

namespace pbx::test {

struct Result {
  int exit_code = -1;  // -1 when pbx did not exit normally
  std::string out;
  std::string err;
  int code() const { return exit_code; }
};

struct RunOptions {
  RunOptions(std::string dir = "") : cwd(std::move(dir)) {}
  std::string cwd;               // empty: the test's own
  int64_t file_size_limit = -1;  // POSIX only: files may not grow beyond it
  int open_files_limit = -1;     // POSIX only: the most descriptors open at once
  // POSIX only, for a test that runs as root: pbx runs as this user, with
  // its own group and these groups besides.
  std::string user;
  std::vector<std::string> groups;
  std::string input;  // standard input
  // POSIX only: standard output goes to this file (/dev/full, say) instead
  // of being captured.
  std::string output_file;
  // "NAME=value" set for pbx; LANGUAGE=en unless they set it, so that pbx
  // speaks English whatever the test's own locale.
  std::vector<std::string> env;
};

// pbx with these arguments, which reach it as Unicode on every platform.
Result RunPbx(const std::vector<std::string>& args, const RunOptions& options = {});

std::vector<std::string> Lines(const std::string& text);

// The settings RunPbx gives pbx: LANGUAGE=en, then options.env.
std::vector<std::string> Environment(const RunOptions& options);

}  // namespace pbx::test
