// Every line of pbx in one language: under a Japanese locale no English
// words but paths, names, option names and the like; under an English one
// no Japanese.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/cli/pbx_runner.h"

namespace pbx::test {
namespace {

// What a Japanese line may hold in ASCII letters besides the paths and
// names it quotes: the program's name and its commands', the format's,
// code pages, units, the 0xFF of missing bytes, and option names.
const std::regex kKeptWords(
    R"(\bpbx\b|\b(extract|list|check|create|update)\b|\bPBX\b|\bCP\d+\b|\bMiB\b|\b0xFF\b|)"
    R"((^|[^A-Za-z0-9-])--?[a-zA-Z][a-zA-Z-]*)");

// Erases every occurrence of each text in list order, so a whole path must come before any prefix
// of it: with {dir/t.pbx, dir}, "cannot open /tmp/d/t.pbx" becomes "cannot open ", but with dir
// first "/t.pbx" would be left and its t would count as English. Each text must be non-empty,
// since an empty one is found at 0 every time.
std::string WithoutQuoted(std::string line, const std::vector<std::string>& quoted) {
  // Searches again from the start after each erase, so pieces that close up around a removal are
  // caught too.
  for (const std::string& text : quoted)
    for (size_t at; (at = line.find(text)) != std::string::npos;) line.erase(at, text.size());
  return line;
}

bool HasAsciiLetter(const std::string& text) {
  // Runs on a Japanese line after the kept words are blanked; any letter left is English.
  return std::regex_search(text, std::regex("[A-Za-z]"));
}

// Looks for any byte of 0x80 or above; in UTF-8 each byte of a Japanese character is one, so this
// finds Japanese but also any other non-ASCII text.
bool HasNonAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

// One pbx run, checked in both languages; kind labels the failure trace.
struct Sample {
  const char* kind;
  std::vector<std::string> args;
  // The stream that holds this run's messages; the other one is not looked at.
  bool from_stdout;  // else stderr
};

// Entry names of digits, which no line needs to quote.
TEST(Languages, EveryLineInOneLanguage) {
  // Each file sets up the case named by the samples that use it; none.pbx is never written, for
  // the system failure case.
  TempDir dir;
  WriteFile(dir / "t.pbx", ArchiveBytes(48, {{"1", 49}, {"2", 60}}, "x"));
  WriteFile(dir / "odd.pbx", ArchiveBytes(64, {{"1", 63}, {"2", 66}, {"1", 60}}, "xy"));
  WriteFile(dir / "unsafe.pbx", ArchiveBytes(32, {{"..", 33}}, "x"));
  WriteFile(dir / "bad.pbx", "no archive");
  WriteFile(dir / "cut.pbx", ArchiveBytes(48, {{"1", 48}}, ""));
  WriteFile(dir / "huge.pbx", ArchiveBytes(48, {{"1", 49}, {"2", 2147483647}}, "x"));
  WriteFile(dir / "damaged.pbx", ArchiveBytes(48, {{"1", 50}, {"2", 49}}, "xy"));
  WriteFile(dir / "noext", ArchiveBytes(32, {{"1", 33}}, "x"));
  WriteFile(dir / "slash.pbx", ArchiveBytes(32, {{"1/2", 33}}, "x"));
  MakeDir(dir / "sub");
  WriteFile(dir / "sub/t.pbx", ArchiveBytes(48, {{"1", 49}, {"2", 50}}, "xy"));
  WriteFile(dir / "abcdefghi.txt", "13 bytes");
  // 1 matches an entry of t.pbx and is used to replace it; 3 matches none.
  WriteFile(dir / "1", "new");
  WriteFile(dir / "3", "none");
  MakeDir(dir / "folder");
  // Most cases read stderr; only check's reports and update -v read stdout.
  const Sample samples[] = {
      {"a system failure", {"list", dir / "none.pbx"}, false},
      {"a folder as the archive", {"extract", "-o", dir / "out", dir / "folder"}, false},
      {"no archive", {"list", dir / "bad.pbx"}, false},
      {"an unsafe name", {"extract", "-o", dir / "out", dir / "unsafe.pbx"}, false},
      {"missing bytes and the summary", {"extract", "-v", "-o", dir / "out", dir / "t.pbx"}, false},
      {"an unknown option", {"list", "-z", dir / "t.pbx"}, false},
      {"a missing value", {"check", "-i"}, false},
      {"no operand", {"check"}, false},
      {"an unknown command", {"frobnicate"}, false},
      {"an unknown code page", {"list", "--encoding=latin9", dir / "t.pbx"}, false},
      {"a name too long", {"create", dir / "new.pbx", dir / "abcdefghi.txt"}, false},
      {"a file no entry is named like", {"update", dir / "t.pbx", dir / "3"}, false},
      {"an entry replaced", {"update", "-v", "-o", dir / "u.pbx", dir / "t.pbx", dir / "1"}, true},
      {"a pattern that matches nothing", {"list", "-i", "zz", dir / "t.pbx"}, false},
      {"check's findings", {"check", dir / "odd.pbx"}, true},
      {"check's verdicts", {"check", dir / "t.pbx", dir / "odd.pbx", dir / "cut.pbx"}, true},
      {"more missing than may be filled", {"extract", "-o", dir / "out", dir / "huge.pbx"}, false},
      {"a damaged directory", {"extract", "-o", dir / "out", dir / "damaged.pbx"}, false},
      {"no extension", {"extract", dir / "noext"}, false},
      {"two archives, one folder",
       {"extract", "-o", dir / "out", dir / "t.pbx", dir / "sub/t.pbx"},
       false},
      {"a bad fill bound", {"extract", "--max-fill=x", dir / "t.pbx"}, false},
      {"bytes beyond the bound",
       {"extract", "--max-fill=0", "-o", dir / "out", dir / "t.pbx"},
       false},
      {"a mistyped command", {"extarct"}, false},
      {"a mistyped option", {"extract", "--kep-going", dir / "t.pbx"}, false},
      {"an ambiguous option", {"extract", "--keep", dir / "t.pbx"}, false},
      {"a value to an option that takes none", {"list", "--json=1", dir / "t.pbx"}, false},
      {"an empty output folder", {"extract", "-o", "", dir / "t.pbx"}, false},
      {"standard input twice", {"list", "-", "-"}, false},
      {"standard input to update", {"update", "-", dir / "1"}, false},
      {"a sound archive", {"check", dir / "sub/t.pbx"}, true},
      {"a name with a separator", {"extract", "-o", dir / "out", dir / "slash.pbx"}, false},
      {"a batch with failures",
       {"extract", "-i", "zz", "-o", dir / "batch", dir / "unsafe.pbx", dir / "bad.pbx"},
       false},
  };
  // The whole paths first, then what is left of them.
  std::vector<std::string> quoted;
  // The folder as Windows joins it, too.
  quoted.push_back(dir / "out" + "\\t");
  // Joined to dir; a longer path comes before any path that is its prefix, as out/t before out,
  // for the reason WithoutQuoted gives.
  for (const char* name : {"out/t",         "sub/t.pbx",   "t.pbx",    "odd.pbx", "unsafe.pbx",
                           "bad.pbx",       "cut.pbx",     "none.pbx", "new.pbx", "u.pbx",
                           "abcdefghi.txt", "folder",      "out",      "1",       "3",
                           "huge.pbx",      "damaged.pbx", "noext",    "batch",   "slash.pbx"})
    quoted.push_back(dir / name);
  // Then dir itself, for any path under it not listed, and texts that appear in lines just as
  // given here, such as the pattern zz and the mistyped command names.
  for (const std::string& text :
       {dir.path(), std::string("zz"), std::string("latin9"), std::string("frobnicate"),
        std::string("extarct"), std::string("64M, 1G, 0, unlimited"), std::string("'x'"),
        std::string("GiB")})
    quoted.push_back(text);
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.kind);
    for (const char* language : {"ja_JP", "en"}) {
      RunOptions options;
      // Only LANGUAGE is given; Environment puts it after its default LANGUAGE=en, so this value
      // is the one pbx sees, en included.
      options.env = {std::string("LANGUAGE=") + language};
      const Result r = RunPbx(sample.args, options);
      const std::vector<std::string> lines = Lines(sample.from_stdout ? r.out : r.err);
      // An empty output would let every line check pass with nothing checked.
      EXPECT_FALSE(lines.empty()) << language;
      for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::string words = WithoutQuoted(line, quoted);
        if (std::string(language) == "en") {
          // The quoted paths are gone, so any byte of 0x80 or more is pbx's own text.
          EXPECT_FALSE(HasNonAscii(words)) << "Japanese in an English line";
        } else {
          // A line made only of quoted text and kept words would pass the letter check, so at
          // least one Japanese byte is required as well.
          EXPECT_TRUE(HasNonAscii(words)) << "no Japanese at all";
          // Kept words become spaces rather than nothing, so letters on either side cannot join;
          // an option name takes the character before it along, as "オプション --encoding は" turns into
          // "オプション  は".
          EXPECT_FALSE(HasAsciiLetter(std::regex_replace(words, kKeptWords, " ")))
              << "English in a Japanese line";
        }
      }
    }
  }
}

}  // namespace
}  // namespace pbx::test
