// The code page tables against glibc's iconv, which this build's names.h
// converts with: builds on the tables (WebAssembly) must name entries
// exactly as the Linux build does, both ways.
#include "archive/names/code_page_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "archive/names/names.h"
#include "archive/names/utf8.h"

namespace pbx {

// For GoogleTest's names of the cases.
void PrintTo(CodePage code_page, std::ostream* os) { *os << CodePageName(code_page); }

namespace {

std::optional<std::string> IconvDecode(const std::string& bytes, CodePage code_page) {
  if (!IsNameText(bytes, code_page)) return std::nullopt;
  return NameToUtf8(bytes, code_page);
}

std::optional<std::string> IconvEncode(const std::string& utf8, CodePage code_page) {
  std::string bytes;
  if (!Utf8ToName(utf8, code_page, &bytes)) return std::nullopt;
  return bytes;
}

std::string Utf8Of(char32_t code_point) {
  std::string utf8;
  AppendUtf8(code_point, &utf8);
  return utf8;
}

// Counts the inputs that give another answer than expected and keeps the
// first few, so that a failure stays readable.
class Differences {
 public:
  template <typename T>
  void Compare(const std::string& input, const T& answer, const T& expected) {
    if (answer == expected) return;
    if (++count_ <= 10)
      text_ += "\n  " + testing::PrintToString(input) + ": " + testing::PrintToString(answer) +
               " instead of " + testing::PrintToString(expected);
  }
  size_t count() const { return count_; }
  const std::string& text() const { return text_; }

 private:
  size_t count_ = 0;
  std::string text_;
};

std::vector<CodePage> CodePagesWithTables() {
  std::vector<CodePage> code_pages;
  for (CodePage code_page : KnownCodePages())
    if (code_page != CodePage::k65001) code_pages.push_back(code_page);
  return code_pages;
}

// Every sequence of one and of two bytes.
std::vector<std::string> ShortSequences() {
  std::vector<std::string> sequences;
  for (int first = 0; first < 0x100; ++first) {
    sequences.emplace_back(1, static_cast<char>(first));
    for (int second = 0; second < 0x100; ++second)
      sequences.push_back({static_cast<char>(first), static_cast<char>(second)});
  }
  return sequences;
}

class CodePageTableTest : public testing::TestWithParam<CodePage> {
 protected:
  CodePage code_page() const { return GetParam(); }
  const CodePageTable& table() const { return CodePageTable::Of(GetParam()); }

  // The sequences that are one character each.
  std::vector<std::string> Characters() const {
    std::vector<std::string> characters;
    for (const std::string& sequence : ShortSequences()) {
      const std::optional<std::string> utf8 = table().Decode(sequence);
      if (utf8 && Utf8SequenceLength(*utf8, 0) == utf8->size()) characters.push_back(sequence);
    }
    return characters;
  }
};

TEST_P(CodePageTableTest, DecodesEverySequenceAsIconv) {
  Differences differences;
  for (const std::string& sequence : ShortSequences())
    differences.Compare(sequence, table().Decode(sequence), IconvDecode(sequence, code_page()));
  EXPECT_EQ(differences.count(), 0u) << differences.text();
}

// Every character that a sequence decodes to is in the Basic Multilingual
// Plane, so each is encoded here; above it, a sample, with the language
// tags and variation selectors of plane 14 (glibc leaves the tags out).
TEST_P(CodePageTableTest, EncodesEveryCharacterAsIconv) {
  std::vector<char32_t> code_points;
  for (char32_t c = 0; c < 0x10000; ++c)
    if (c < 0xD800 || c > 0xDFFF) code_points.push_back(c);
  for (char32_t c = 0x10000; c <= 0x10FFFF; c += 101) code_points.push_back(c);
  for (char32_t c = 0xE0000; c <= 0xE01EF; ++c) code_points.push_back(c);
  Differences differences;
  for (char32_t c : code_points) {
    const std::string utf8 = Utf8Of(c);
    differences.Compare(utf8, table().Encode(utf8), IconvEncode(utf8, code_page()));
  }
  EXPECT_EQ(differences.count(), 0u) << differences.text();
}

// Names of several characters: the converters keep no state between them.
TEST_P(CodePageTableTest, ConvertsWholeNamesAsIconv) {
  const std::vector<std::string> characters = Characters();
  std::mt19937 random(932);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  Differences differences;
  for (int round = 0; round < 5000; ++round) {
    std::string name, text;
    for (size_t k = pick(12); k > 0; --k) {
      // A character, or a byte that may be none (a lone lead byte, say).
      name += pick(4) > 0 ? characters[pick(characters.size())]
                          : std::string(1, static_cast<char>(pick(0x100)));
      const char32_t others[] = {0xE0001, 0x1F600, static_cast<char32_t>(pick(0xD800))};
      text += pick(4) > 0 ? table().Decode(characters[pick(characters.size())]).value()
                          : Utf8Of(others[pick(std::size(others))]);
    }
    differences.Compare(name, table().Decode(name), IconvDecode(name, code_page()));
    differences.Compare(text, table().Encode(text), IconvEncode(text, code_page()));
  }
  EXPECT_EQ(differences.count(), 0u) << differences.text();
}

// The safe-name check steps through a name by names.cpp's lead and trail
// bytes: they must find the characters the converter finds, or a "\" that
// ends a two-byte character would count as a separator.
TEST_P(CodePageTableTest, NameStepsFindTheCharactersOfTheTables) {
  Differences differences;
  for (const std::string& sequence : ShortSequences()) {
    const std::optional<std::string> utf8 = table().Decode(sequence);
    if (!utf8) continue;
    const size_t first_length = Utf8SequenceLength(*utf8, 0) == utf8->size() ? sequence.size() : 1;
    differences.Compare(sequence, NameCharLength(sequence, 0, code_page()), first_length);
  }
  EXPECT_EQ(differences.count(), 0u) << differences.text();
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageTableTest, testing::ValuesIn(CodePagesWithTables()),
                         [](const auto& info) { return std::string(CodePageName(info.param)); });

}  // namespace
}  // namespace pbx
