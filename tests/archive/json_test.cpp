// The one JSON quoting rule: valid JSON in valid UTF-8 whatever the bytes.
#include "archive/names/json.h"

#include <gtest/gtest.h>

namespace pbx {
namespace {

TEST(JsonTest, StringsKeepTextAndEscapeTheRest) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain.txt", R"("plain.txt")"},
      {"表.txt", "\"表.txt\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\x01\n\x1f\x7f", 4), R"("\u0001\u000a\u001f\u007f")"},
      // A byte that starts no UTF-8 sequence, a cut sequence, a surrogate.
      {"bad\x80.txt", R"("bad\ufffd.txt")"},
      {"cut\xe8\xa1", R"("cut\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xf0\x9f\x98\x80!", "\"\xf0\x9f\x98\x80!\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pbx
