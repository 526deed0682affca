/*
 * Unpacks a code page's compact run streams into a table from sequence number to code point, and
 * derives a list sorted by code point that gives each character's highest sequence. Decode
 * converts bytes with the first table and Encode with the second. Of builds each code page's table
 * once, on its first request, through call_once. Encode checks the encode exceptions before the
 * inverse list, so that their choices win over the highest-sequence rule.
 */
#include "archive/names/code_page_table.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "archive/names/utf8.h"

namespace pbx {

namespace {

// One slot per one- or two-byte sequence number, 0 through 0xFFFF.
constexpr size_t kSequenceCount = 0x10000;

// Every character of the code pages is in the Basic Multilingual Plane;
// this noncharacter is none of them.
constexpr char16_t kNoCharacter = 0xFFFF;

// Reads one of the streams of LEB128 numbers.
class NumberStream {
 public:
  explicit NumberStream(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  bool AtEnd() const { return position_ >= bytes_.size(); }

  // Seven bits per byte, the low group first, and a byte below 0x80 ends the number: bytes 0x96
  // 0x01 give 0x16 + (1 << 7) = 150. At the end of the bytes it returns what it has gathered, 0
  // when nothing is left.
  uint32_t Next() {
    uint32_t number = 0;
    for (int shift = 0; !AtEnd(); shift += 7) {
      const unsigned char byte = bytes_[position_++];
      number |= static_cast<uint32_t>(byte & 0x7F) << shift;
      if (byte < 0x80) break;
    }
    return number;
  }

  // Even n gives n / 2 and odd n gives -(n + 1) / 2: 4 gives 2, and 3 gives 1 ^ -1 = -2.
  int32_t NextZigzag() {
    const uint32_t n = Next();
    return static_cast<int32_t>(n >> 1) ^ -static_cast<int32_t>(n & 1);
  }

 private:
  std::span<const unsigned char> bytes_;
  size_t position_ = 0;
};

void AppendSequence(SequenceNumber sequence, std::string* bytes) {
  // The lead byte goes first; a number up to 0xFF is a single byte.
  if (sequence > 0xFF) bytes->push_back(static_cast<char>(sequence >> 8));
  bytes->push_back(static_cast<char>(sequence & 0xFF));
}

// The code point of each sequence, kNoCharacter for those that are no text.
std::vector<char16_t> UnpackRuns(const CodePageTableData& data) {
  std::vector<char16_t> code_points(kSequenceCount, kNoCharacter);
  NumberStream skips(data.skips), lengths(data.lengths), steps(data.steps);
  size_t sequence = 0;
  char32_t next_code_point = 0;
  // The skip stream alone sets the number of runs; lengths and steps are read in step with it. A
  // first run with skip 0, length 128 and step 0 maps sequences 0 to 127 onto U+0000 to U+007F and
  // leaves next_code_point at 0x80.
  while (!skips.AtEnd()) {
    sequence += skips.Next();
    const uint32_t length = lengths.Next();
    next_code_point += steps.NextZigzag();
    // at() throws std::out_of_range if a run would pass sequence 0xFFFF.
    for (uint32_t k = 0; k < length; ++k)
      code_points.at(sequence++) = static_cast<char16_t>(next_code_point++);
  }
  return code_points;
}

// Each code point's highest sequence, in the order of the code points.
std::vector<std::pair<char32_t, SequenceNumber>> Inverse(const std::vector<char16_t>& code_points) {
  std::vector<std::pair<char32_t, SequenceNumber>> sequences;
  for (size_t sequence = 0; sequence < code_points.size(); ++sequence)
    if (code_points[sequence] != kNoCharacter)
      sequences.emplace_back(code_points[sequence], static_cast<SequenceNumber>(sequence));
  // Equal code points are ordered by descending sequence, so unique keeps the first of each group,
  // which is the highest sequence.
  std::sort(sequences.begin(), sequences.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && a.second > b.second);
  });
  const auto same_code_point = [](const auto& a, const auto& b) { return a.first == b.first; };
  sequences.erase(std::unique(sequences.begin(), sequences.end(), same_code_point),
                  sequences.end());
  return sequences;
}

}  // namespace

// Inverse reads code_points_, which is declared, and so initialized, before sequences_. The
// exceptions are kept as a span over the data's own array.
CodePageTable::CodePageTable(const CodePageTableData& data)
    : code_points_(UnpackRuns(data)),
      sequences_(Inverse(code_points_)),
      encode_exceptions_(data.encode_exceptions) {}

const CodePageTable& CodePageTable::Of(CodePage code_page) {
  struct Lazy {
    std::once_flag once;
    std::unique_ptr<CodePageTable> table;
  };
  const std::span<const CodePageTableData> all = GeneratedCodePageTables();
  // One lazy slot per generated table, allocated once for the process.
  static const std::unique_ptr<Lazy[]> lazy(new Lazy[all.size()]);
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].code_page != code_page) continue;
    std::call_once(lazy[i].once, [&] { lazy[i].table = std::make_unique<CodePageTable>(all[i]); });
    return *lazy[i].table;
  }
  // Every sequence of this table is no text and its inverse is empty, so only empty input decodes
  // or encodes.
  static const CodePageTable kEmpty(CodePageTableData{code_page, {}, {}, {}, {}});
  return kEmpty;
}

std::optional<std::string> CodePageTable::Decode(std::string_view bytes) const {
  std::string utf8;
  for (size_t i = 0; i < bytes.size();) {
    // A byte that is no character alone leads a two-byte one.
    SequenceNumber sequence = static_cast<unsigned char>(bytes[i]);
    size_t length = 1;
    // Bytes 0x82 0xA0, with 0x82 no character alone, give sequence 0x82 * 256 + 0xA0 = 0x82A0. A
    // last byte that is no character alone stays one byte and fails below.
    if (code_points_[sequence] == kNoCharacter && i + 1 < bytes.size()) {
      sequence =
          static_cast<SequenceNumber>(sequence << 8 | static_cast<unsigned char>(bytes[i + 1]));
      length = 2;
    }
    if (code_points_[sequence] == kNoCharacter) return std::nullopt;
    AppendUtf8(code_points_[sequence], &utf8);
    i += length;
  }
  return utf8;
}

int32_t CodePageTable::EncodingOf(char32_t code_point) const {
  // lower_bound needs the ranges ordered by last; the first range whose last reaches the code
  // point holds it only when its first does too.
  const auto exception =
      std::lower_bound(encode_exceptions_.begin(), encode_exceptions_.end(), code_point,
                       [](const auto& e, char32_t c) { return e.last < c; });
  if (exception != encode_exceptions_.end() && exception->first <= code_point)
    return exception->sequence;
  const auto found =
      std::lower_bound(sequences_.begin(), sequences_.end(), code_point,
                       [](const auto& entry, char32_t c) { return entry.first < c; });
  // A code point that no sequence decodes to is refused.
  if (found == sequences_.end() || found->first != code_point) return CodePageTableData::kRefused;
  return found->second;
}

std::optional<std::string> CodePageTable::Encode(std::string_view utf8) const {
  std::string bytes;
  for (size_t i = 0; i < utf8.size();) {
    const size_t length = Utf8SequenceLength(utf8, i);
    // A zero length fails the whole conversion.
    if (length == 0) return std::nullopt;
    const int32_t encoding = EncodingOf(Utf8CodePointAt(utf8, i, length));
    if (encoding == CodePageTableData::kRefused) return std::nullopt;
    // A left-out code point adds no bytes but does not fail the text, so a language tag simply
    // vanishes.
    if (encoding != CodePageTableData::kLeftOut)
      AppendSequence(static_cast<SequenceNumber>(encoding), &bytes);
    i += length;
  }
  return bytes;
}

}  // namespace pbx
