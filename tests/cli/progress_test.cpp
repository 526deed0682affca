// The progress bar's line fitted to the terminal's width: never as wide as
// the terminal, so that it never wraps, and the least needed parts go first.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pbx::cli {
namespace {

// The bar's words ("0:04 left") in English whatever the locale the tests
// run in: set before anything asks for the messages' language.
const bool kEnglishMessages = [] {
#ifdef _WIN32
  return _putenv_s("LANGUAGE", "en") == 0;
#else
  return setenv("LANGUAGE", "en", 1) == 0;
#endif
}();

// "[###   ]": hashes of cells filled.
std::string Bar(int hashes, int cells) {
  return "[" + std::string(hashes, '#') + std::string(cells - hashes, ' ') + "]";
}

TEST(ProgressLine, FitsTheTerminalsWidth) {
  ASSERT_TRUE(kEnglishMessages);
  Progress p;
  p.done = 0.3;
  p.number = 3;
  p.count = 10;
  p.bytes = 1572864;  // 1.5 MiB
  p.rate = 12582912;  // 12.0 MiB/s
  p.seconds_left = 4;
  const std::string count = " 003 / 010", size = "  1.5 MiB", rate = "  12.0 MiB/s",
                    left = "  0:04 left";
  const std::string whole = Bar(9, 30) + count + size + rate + left;  // 74 columns
  const struct {
    int columns;
    std::string line;
  } cases[] = {
      {0, whole},  // a width not known is taken as 80
      {200, whole},
      {75, whole},
      {74, Bar(8, 29) + count + size + rate + left},  // the bar narrows
      {55, Bar(3, 10) + count + size + rate + left},
      {54, Bar(6, 21) + count + size + left},  // then the rate goes
      {43, Bar(3, 10) + count + size + left},
      {42, Bar(6, 20) + count + size},  // the time left
      {32, Bar(3, 10) + count + size},
      {31, Bar(5, 18) + count},  // the size
      {23, Bar(3, 10) + count},
      {22, count},  // the bar
      {5, " 003"},
      {1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::string line = ProgressLine(p, c.columns);
    EXPECT_EQ(line, c.line);
    EXPECT_LT(line.size(), static_cast<size_t>(c.columns > 0 ? c.columns : 80));
  }
}

// In a batch the archive's name goes first, as long as a bar still fits
// beside it.
TEST(ProgressLine, NamesItsArchiveWhereThereIsRoom) {
  ASSERT_TRUE(kEnglishMessages);
  Progress p;
  p.label = "game.pbx";
  p.number = 0;
  p.count = 2;
  EXPECT_EQ(ProgressLine(p, 49), "game.pbx " + Bar(0, 18) + " 000 / 002  0.0 MiB");
  EXPECT_EQ(ProgressLine(p, 30), Bar(0, 17) + " 000 / 002");
}

// Before the rate is known there is no rate and no time left to drop.
TEST(ProgressLine, WithoutARate) {
  Progress p;
  p.number = 0;
  p.count = 2;
  EXPECT_EQ(ProgressLine(p, 40), Bar(0, 18) + " 000 / 002  0.0 MiB");
}

}  // namespace
}  // namespace pbx::cli
