// Writes the seed corpus of the fuzz targets: CORPUS/<target>/<case>, the
// same bytes every time, each folder rewritten from scratch.
//   make_corpus fuzz/corpus    (or: cmake --build build --target fuzz-corpus)
// The archives come from the tests' archive builder (tests/support), which
// lays them out as the format has it: the magic, FirstDataOffset, 16-byte
// records (a NUL-padded 12-byte name and an EndOffset), then the data.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "archive/format/pbx_format.h"
#include "tests/support/archive_bytes.h"

namespace {

using namespace std::string_literals;
using pbx::test::ArchiveBytes;
using pbx::test::Header;
using pbx::test::Int32LE;
using pbx::test::MakeArchive;
using pbx::test::Record;
using Cases = std::map<std::string, std::string>;

const std::string& Ordinary() {
  static const std::string bytes = [] {
    std::string counting;
    for (int i = 0; i < 64; ++i) counting += static_cast<char>(i);
    return MakeArchive({{"readme.txt", "hello, world\n"},
                        {"empty.bin", ""},
                        {"data.bin", counting},
                        {"ABCDEFGH.TXT", "twelve-byte name"}});
  }();
  return bytes;
}

// The header alone, odd FirstDataOffsets, directory sizes at the limit.
void AddHeaderCases(Cases& c) {
  const std::string magic(pbx::kMagic, pbx::kMagicSize);
  c["ordinary"] = Ordinary();
  c["no_entries"] = Header(16);
  c["not_magic"] = "Pandora.boy\0"s + Ordinary().substr(12);
  c["magic_only"] = magic;
  c["eleven_bytes"] = magic.substr(0, 11);
  // FirstDataOffset 0..23 gives no entries, -8 gives count -1.
  for (int32_t fdo : {0, 8, 23, -8, INT32_MIN, INT32_MAX})
    c["first_data_offset_" + std::to_string(fdo)] = Header(fdo) + "xxxxxxxx";
  // The largest directory the table holds, and one record more.
  const int32_t n = 8191;
  std::string records;
  for (int i = 0; i < n; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "e%04d", i);
    records += Record(name, 8 + 16 * n);
  }
  c["max_entries"] = Header(8 + 16 * n) + records;
  c["too_many_entries"] = ArchiveBytes(8 + 16 * 8192, {{"x", 0}}, "");
  // FirstDataOffset 72 gives 4 records though 3 fit: the last is read from
  // the data area.
  c["record_in_data_area"] = ArchiveBytes(72, {{"a", 80}, {"b", 80}, {"c", 90}},
                                          "dddddddd" + Int32LE(95) + "0123456789abcdef");
}

// Sizes and starts the format allows.
void AddOffsetCases(Cases& c) {
  const int32_t d = 16 + 16 * 6;
  c["out_of_order_overlapping"] = ArchiveBytes(d + 4,
                                               {{"late", d + 10},
                                                {"early", d + 2},
                                                {"overlap", d + 6},
                                                {"empty", d + 6},
                                                {"negative", d + 1},
                                                {"past", d + 14}},
                                               "0123456789");
  c["past_the_end"] = ArchiveBytes(32, {{"x", 32 + 100}}, "short");
  c["start_past_the_end"] = ArchiveBytes(40, {{"pad", 1000}, {"x", 1010}}, "ab");
  c["negative_start"] = ArchiveBytes(40, {{"pad", -40}, {"x", -37}}, "ab");
  c["negative_size"] = ArchiveBytes(40, {{"a", 30}, {"b", 60}}, std::string(20, 'z'));
  c["size_wraps"] = ArchiveBytes(40, {{"a", INT32_MAX}, {"b", -INT32_MAX}}, "z");
  c["duplicate_names"] = MakeArchive({{"same", "first"}, {"same", "second"}});
}

// Names: unsafe ones end the run after the entries before them.
void AddNameCases(Cases& c) {
  const std::pair<const char*, std::string> unsafe[] = {
      {"dotdot", ".."},          {"dot", "."},
      {"parent", "../evil"},     {"deep", "../../../x"},
      {"slash", "a/b"},          {"backslash", "a\\b"},
      {"absolute", "/etc/x"},    {"empty", ""},
      {"drive", "C:x"},          {"hidden_slash", "\x81/x"},
      {"lead_at_end", "abc\x81"}};
  for (const auto& [label, name] : unsafe)
    c["name_"s + label] = MakeArchive({{"ok", "1"}, {name, "2"}, {"after", "3"}});
  c["name_shift_jis"] = MakeArchive(
      {{"\x95\x5c.txt", "hyo"}, {"\x83\x5c", "so"}, {"\xb1\xb2\xb3", "kana"}, {"\x87\x40", "nec"}});
  c["name_nul_inside"] = Header(32) + "ab\0cd"s + std::string(7, '\0') + Int32LE(35) + "xyz";
  // Cut short in every region.
  for (int cut : {0, 5, 11, 12, 14, 16, 20, 28, 40, 79, 80, 85, 100}) {
    char name[16];
    std::snprintf(name, sizeof name, "cut_%03d", cut);
    c[name] = Ordinary().substr(0, cut);
  }
}

Cases ExtractionCases() {
  Cases c;
  AddHeaderCases(c);
  AddOffsetCases(c);
  AddNameCases(c);
  return c;
}

std::string Times(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// The first byte picks the style: 0 for Windows paths, 1 for POSIX ones.
Cases PathsCases() {
  const std::pair<const char*, std::string> windows[] = {
      {"plain", "C:\\data\\game.pbx"},
      {"two_dots", "C:\\data\\a.b.pbx"},
      {"dot_dir", "C:\\my.dir\\game"},
      {"final_dot", "C:\\data\\game."},
      {"only_ext", "C:\\data\\.pbx"},
      {"slashes", "C:/data/game.pbx"},
      {"unc", "\\\\server\\share\\game.pbx"},
      {"relative", "sub\\game.pbx"},
      {"drive_relative", "C:game.pbx"},
      {"colon", "ab:cd.pbx"},
      {"dotdot", "C:\\data\\.."},
      {"three_dots", "C:\\data\\..."},
      {"a_dotdot", "C:\\data\\a.."},
      {"hyo", "C:\\a.\x95\x5c"},
      {"lead_at_end", "C:\\a\x95"},
      {"empty", ""},
      {"long", "C:\\" + std::string(250, 'd') + "\\" + Times("\x95\x5c", 10) + ".pbx"},
      {"entry", "C:\\out\0a.bin"s},
      {"entry_slash", "C:\\out\\\0a.bin"s},
      {"entry_long", "C:\\" + std::string(250, 'x') + "\0ABCDEFGH.TXT"s},
      {"entry_hidden_slash", "out\0\x81/.."s},
      // A double-byte first character before ":" is a drive part too.
      {"dbcs_drive",
       "\x9e"
       "C:."}};
  const std::pair<const char*, std::string> posix[] = {
      {"plain", "/data/game.pbx"},
      {"utf8", "/データ/表.pbx"},
      {"utf8_cut", "/d/\xe8\xa1"},
      {"backslash", "/data\\game.pbx"},
      {"entry", "/out\0\x95\x5c.txt"s},
      {"long", "/" + Times("表", 90)},
      // A lone UTF-8 lead byte before the dot is a character of its own; at
      // the end of the result it must not count as cut short.
      {"lone_lead_before_dot", "/d/a\xed.pbx"}};
  Cases c;
  for (const auto& [label, text] : windows) c["win_"s + label] = '\0' + text;
  for (const auto& [label, text] : posix) c["posix_"s + label] = '\1' + text;
  return c;
}

bool Write(const std::filesystem::path& folder, const Cases& cases) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : cases) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "make_corpus: cannot write %s\n", (folder / name).string().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus CORPUS_FOLDER\n");
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  return Write(corpus / "extraction", ExtractionCases()) && Write(corpus / "paths", PathsCases())
             ? 0
             : 1;
}
