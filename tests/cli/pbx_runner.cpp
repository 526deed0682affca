/*
 * Splits captured output into lines and builds pbx's settings, with LANGUAGE=en first so that a
 * test's own LANGUAGE, placed after it, wins.
 */
#include "tests/cli/pbx_runner.h"

#include <sstream>

namespace pbx::test {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Environment(const RunOptions& options) {
  std::vector<std::string> env = {"LANGUAGE=en"};
  env.insert(env.end(), options.env.begin(), options.env.end());
  return env;
}

}  // namespace pbx::test
