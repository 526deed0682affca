// Writes the code page tables of names_table.cpp (code_page_table.h) from
// the answers of the Linux build's own converter, names_iconv.cpp on
// glibc's iconv: every one- and two-byte sequence of each code page
// decoded, every code point encoded. The build compiles it for the build
// machine and runs it there, whatever system the build is for.
//   make_code_page_tables OUTPUT.cpp
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/names/code_page_table.h"
#include "archive/names/names.h"
#include "archive/names/utf8.h"

#ifndef __GLIBC__
#error "The tables are glibc's answers: build this on a system with glibc"
#endif

namespace pbx {
namespace {

// Marks a sequence that decodes to no character. OneCodePoint refuses anything at or above 0xFFFF,
// so no real code point equals it.
constexpr char32_t kNone = 0xFFFFFFFF;
// One slot per 16-bit number: single bytes sit at their own value and a pair at lead << 8 | trail,
// so 0x82 0xA0 is slot 0x82A0. Lead 0 is never a pair, so the two kinds cannot collide.
constexpr size_t kSequenceCount = 0x10000;
using Exception = CodePageTableData::EncodeException;

// Exits with status 1 and names the code page, so a decoder the tables cannot hold stops the
// build.
[[noreturn]] void Fail(CodePage code_page, const std::string& what) {
  std::fprintf(stderr, "make_code_page_tables: %s: %s\n", CodePageName(code_page), what.c_str());
  std::exit(1);
}

// Two uppercase hex digits per byte: bytes 0x82 0xA0 give "82A0".
std::string Hex(const std::string& bytes) {
  std::string hex;
  char digits[4];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", c);
    hex += digits;
  }
  return hex;
}

// IsNameText screens first, so bytes the code page cannot decode give nullopt.
std::optional<std::string> Decoded(const std::string& bytes, CodePage code_page) {
  if (!IsNameText(bytes, code_page)) return std::nullopt;
  return NameToUtf8(bytes, code_page);
}

// The one code point the bytes decode to, kNone when they are no text.
char32_t OneCodePoint(const std::string& bytes, CodePage code_page) {
  const std::optional<std::string> utf8 = Decoded(bytes, code_page);
  if (!utf8) return kNone;
  // The decoded text must be exactly one UTF-8 character. Anything else stops the program, because
  // a table slot holds one code point.
  const size_t length = Utf8SequenceLength(*utf8, 0);
  if (length == 0 || length != utf8->size()) Fail(code_page, Hex(bytes) + " is not one character");
  const char32_t code_point = Utf8CodePointAt(*utf8, 0, length);
  // U+FFFF itself is refused as well.
  if (code_point >= 0xFFFF) Fail(code_page, Hex(bytes) + " is beyond U+FFFE");
  return code_point;
}

// After a byte that is a character alone, the next byte is one too.
void CheckTakenAlone(const std::string& pair, CodePage code_page) {
  // first is always set here, because this is called only after a lead byte that is a character
  // alone. If the second byte decodes alone, the pair must decode to both decodings joined; if it
  // does not, the pair must not decode at all.
  const std::optional<std::string> first = Decoded(pair.substr(0, 1), code_page);
  const std::optional<std::string> second = Decoded(pair.substr(1), code_page);
  const std::optional<std::string> expected =
      second ? std::optional(*first + *second) : std::nullopt;
  if (Decoded(pair, code_page) != expected)
    Fail(code_page, Hex(pair) + " is not its two bytes alone");
}

// The code point of each sequence (SequenceNumber), checking that glibc's
// decoder is one the tables can hold: a byte is a character alone or the
// lead byte of two-byte characters, and each character is one code point.
std::vector<char32_t> DecodeEverySequence(CodePage code_page) {
  // Every slot starts as kNone. Single bytes fill 0x00 to 0xFF, then each lead that is no
  // character alone fills its 256 pair slots. Lead 0 is skipped, since byte 0 must be a character
  // alone.
  std::vector<char32_t> code_points(kSequenceCount, kNone);
  for (int byte = 0; byte < 0x100; ++byte)
    code_points[byte] = OneCodePoint(std::string(1, static_cast<char>(byte)), code_page);
  if (code_points[0] == kNone) Fail(code_page, "0x00 is no character alone");
  for (int lead = 1; lead < 0x100; ++lead) {
    for (int trail = 0; trail < 0x100; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      // A byte that is a character alone must not start any pair, so its pairs are checked rather
      // than stored, and their slots stay kNone.
      if (code_points[lead] != kNone)
        CheckTakenAlone(pair, code_page);
      else
        code_points[lead << 8 | trail] = OneCodePoint(pair, code_page);
    }
  }
  return code_points;
}

// Writes 7 bits per byte, lowest first, with the high bit set on every byte but the last: 300
// (0x12C) gives 0xAC 0x02.
void AppendNumber(uint32_t number, std::vector<unsigned char>* stream) {
  while (number >= 0x80) {
    stream->push_back(static_cast<unsigned char>(number & 0x7F) | 0x80);
    number >>= 7;
  }
  stream->push_back(static_cast<unsigned char>(number));
}

// Maps signed steps to unsigned so small jumps either way stay short: 0 to 0, -1 to 1, 1 to 2, -2
// to 3.
uint32_t Zigzag(int64_t n) { return static_cast<uint32_t>(n >= 0 ? 2 * n : -2 * n - 1); }

struct RunStreams {
  std::vector<unsigned char> skips, lengths, steps;
};

// Splits the table into runs of consecutive slots that map to consecutive code points. Each run
// adds three numbers: the count of slots skipped since the last run, the run's length, and the
// zigzagged jump from the code point after the last run to this run's first. If slots 0x00 to 0x7F
// held U+0000 to U+007F, they would form one run: skip 0, length 128, step 0.
RunStreams Runs(const std::vector<char32_t>& code_points) {
  RunStreams runs;
  size_t next_sequence = 0;
  char32_t next_code_point = 0;
  for (size_t sequence = 0; sequence < code_points.size();) {
    const char32_t first = code_points[sequence];
    if (first == kNone) {
      ++sequence;
      continue;
    }
    size_t length = 1;
    // Each code point stays below 0xFFFF, so first + length never reaches kNone, and a kNone slot
    // always ends a run.
    while (sequence + length < code_points.size() &&
           code_points[sequence + length] == first + length)
      ++length;
    AppendNumber(static_cast<uint32_t>(sequence - next_sequence), &runs.skips);
    AppendNumber(static_cast<uint32_t>(length), &runs.lengths);
    AppendNumber(Zigzag(int64_t{first} - next_code_point), &runs.steps);
    sequence += length;
    next_sequence = sequence;
    next_code_point = first + static_cast<char32_t>(length);
  }
  return runs;
}

// Turns the encoder's output back into a table slot, where empty output means the character is
// left out. More than two bytes, or a pair whose lead is 0, fits no slot and stops the program.
int32_t SequenceOf(const std::string& bytes, CodePage code_page) {
  if (bytes.empty()) return CodePageTableData::kLeftOut;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead;
  if (bytes.size() == 2 && lead != 0) return lead << 8 | static_cast<unsigned char>(bytes[1]);
  Fail(code_page, "a character encodes as " + Hex(bytes));
}

// Where glibc's encoder is not the inverse of its decoder that the tables
// give (the highest sequence of each code point), for every code point.
std::vector<Exception> EncodeExceptions(CodePage code_page,
                                        const std::vector<char32_t>& code_points) {
  // Slots are visited in rising order, so insert_or_assign keeps each code point's highest slot.
  // If slots 0x5C and 0x815F decoded to the same code point, 0x815F would win.
  std::map<char32_t, int32_t> inverse;
  for (size_t sequence = 0; sequence < code_points.size(); ++sequence)
    if (code_points[sequence] != kNone)
      inverse.insert_or_assign(code_points[sequence], static_cast<int32_t>(sequence));
  std::vector<Exception> exceptions;
  // Every Unicode scalar value is compared, and only disagreements with the inverse are stored, as
  // ranges.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no UTF-8
    std::string utf8, bytes;
    AppendUtf8(c, &utf8);
    const int32_t glibc = Utf8ToName(utf8, code_page, &bytes) ? SequenceOf(bytes, code_page)
                                                              : CodePageTableData::kRefused;
    const auto found = inverse.find(c);
    if (glibc == (found == inverse.end() ? CodePageTableData::kRefused : found->second)) continue;
    // Neighbouring code points merge into one range only when both carry the same negative marker.
    // A real sequence cannot be shared across code points, so each one gets its own entry.
    const bool continues = !exceptions.empty() && exceptions.back().last + 1 == c &&
                           exceptions.back().sequence == glibc && glibc < 0;
    if (continues)
      exceptions.back().last = c;
    else
      exceptions.push_back({c, c, glibc});
  }
  return exceptions;
}

// Writes a std::array definition with 16 items per line, each followed by a comma. An empty vector
// gives "= {}", because the inner braces are left out.
template <typename T>
void WriteArray(std::ostream& out, const std::string& type, const std::string& name,
                const std::vector<T>& items, void (*write_item)(std::ostream&, const T&)) {
  out << "constexpr std::array<" << type << ", " << items.size() << "> " << name << " = {";
  if (!items.empty()) out << '{';
  for (size_t i = 0; i < items.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ");
    write_item(out, items[i]);
    out << ',';
  }
  if (!items.empty()) out << "\n}";
  out << "};\n";
}

void WriteByte(std::ostream& out, const unsigned char& byte) { out << int{byte}; }

void WriteException(std::ostream& out, const Exception& e) {
  // Code points and real sequences are written in hex and the two markers by name. std::dec then
  // restores the stream for the next item.
  out << "{0x" << std::hex << uint32_t{e.first} << ", 0x" << uint32_t{e.last} << ", ";
  if (e.sequence == CodePageTableData::kLeftOut)
    out << "CodePageTableData::kLeftOut";
  else if (e.sequence == CodePageTableData::kRefused)
    out << "CodePageTableData::kRefused";
  else
    out << "0x" << e.sequence;
  out << std::dec << '}';
}

// The arrays of one code page; returns the line of the table list.
std::string WriteCodePage(std::ostream& out, CodePage code_page) {
  const std::vector<char32_t> code_points = DecodeEverySequence(code_page);
  const RunStreams runs = Runs(code_points);
  // Array names carry the page's number, so a page numbered 932 gets k932Skips and its other
  // arrays stay apart from other pages'.
  const std::string prefix = "k" + std::to_string(CodePageNumber(code_page));
  out << "\n// " << CodePageName(code_page) << "\n";
  WriteArray(out, "unsigned char", prefix + "Skips", runs.skips, WriteByte);
  WriteArray(out, "unsigned char", prefix + "Lengths", runs.lengths, WriteByte);
  WriteArray(out, "unsigned char", prefix + "Steps", runs.steps, WriteByte);
  WriteArray(out, "CodePageTableData::EncodeException", prefix + "EncodeExceptions",
             EncodeExceptions(code_page, code_points), WriteException);
  // Returns this page's entry for kTables, which WriteTables gathers and writes after all the
  // arrays.
  return "    {static_cast<CodePage>(" + std::to_string(CodePageNumber(code_page)) + "), " +
         prefix + "Skips, " + prefix + "Lengths, " + prefix + "Steps, " + prefix +
         "EncodeExceptions},\n";
}

bool WriteTables(const char* path) {
  // Binary mode keeps "\n" line ends on every host.
  std::ofstream out(path, std::ios::binary);
  out << "// Made by make_code_page_tables from glibc's iconv as the program was\n"
         "// built; not to be edited.\n"
         "#include <array>\n\n"
         "#include \"archive/names/code_page_table.h\"\n\n"
         "namespace pbx {\n\nnamespace {\n";
  std::string list;
  // CodePage::k65001 gets no table; every other known page does.
  for (CodePage code_page : KnownCodePages())
    if (code_page != CodePage::k65001) list += WriteCodePage(out, code_page);
  out << "\nconstexpr CodePageTableData kTables[] = {\n"
      << list << "};\n\n"
      << "}  // namespace\n\n"
         "std::span<const CodePageTableData> GeneratedCodePageTables() { return kTables; }\n\n"
         "}  // namespace pbx\n";
  // Closing flushes the file, so a failed write shows in fail() here.
  out.close();
  return !out.fail();
}

}  // namespace
}  // namespace pbx

// Exits 2 on wrong usage and 1 when the output cannot be written; Fail exits 1 when glibc's
// answers do not fit the tables.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_code_page_tables OUTPUT.cpp\n");
    return 2;
  }
  if (!pbx::WriteTables(argv[1])) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
