// What both platforms' converters share: the code pages, their names and
// their byte structure.
#include "archive/names/names.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>

#include "archive/names/utf8.h"

namespace pbx {

namespace {

struct ByteRange {
  unsigned char first = 1, last = 0;  // empty unless given
};

bool InRanges(const std::array<ByteRange, 3>& ranges, unsigned char c) {
  for (const ByteRange& r : ranges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

struct CodePageInfo {
  CodePage code_page;
  const char* name;                         // for messages
  std::array<std::string_view, 4> aliases;  // besides N, cpN and windows-N
  std::array<ByteRange, 3> lead, trail;     // of two-byte characters
};

// The lead byte ranges are those Windows reports for each code page
// (GetCPInfo, IsDBCSLeadByteEx), kept here rather than asked of the system
// so that the safe-name check walks names alike on Linux and Windows; the
// Windows tests compare them with the system's. The trail bytes are those
// the code page's characters can end in.
constexpr CodePageInfo kCodePages[] = {
    {CodePage::k932,
     "CP932",
     {"shift_jis", "shift-jis", "sjis", "windows-31j"},
     {{{0x81, 0x9F}, {0xE0, 0xFC}}},
     {{{0x40, 0x7E}, {0x80, 0xFC}}}},
    {CodePage::k936, "CP936", {"gbk", "gb2312"}, {{{0x81, 0xFE}}}, {{{0x40, 0x7E}, {0x80, 0xFE}}}},
    {CodePage::k949,
     "CP949",
     {"uhc", "euc-kr", "ks_c_5601-1987"},
     {{{0x81, 0xFE}}},
     {{{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}}}},
    {CodePage::k950, "CP950", {"big5"}, {{{0x81, 0xFE}}}, {{{0x40, 0x7E}, {0xA1, 0xFE}}}},
    {CodePage::k1252, "CP1252", {}, {}, {}},
    {CodePage::k65001, "UTF-8", {"utf-8", "utf8"}, {}, {}},
};

constexpr std::array<CodePage, std::size(kCodePages)> kCodePageList = [] {
  std::array<CodePage, std::size(kCodePages)> list{};
  for (size_t i = 0; i < list.size(); ++i) list[i] = kCodePages[i].code_page;
  return list;
}();

const CodePageInfo& Info(CodePage code_page) {
  for (const CodePageInfo& info : kCodePages)
    if (info.code_page == code_page) return info;
  return kCodePages[0];  // not reached: every enumerator has its line
}

char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  return true;
}

// text without the prefix when it starts with it, ignoring case.
std::optional<std::string_view> After(std::string_view text, std::string_view prefix) {
  if (!EqualsIgnoringCase(text.substr(0, prefix.size()), prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

bool NamesNumber(std::string_view text, CodePage code_page) {
  const std::string number = std::to_string(CodePageNumber(code_page));
  for (std::string_view prefix : {"", "cp", "windows-"})
    if (After(text, prefix) == number) return true;
  return false;
}

// How many bytes NameToUtf8Text takes for the character at name[i]: a
// whole UTF-8 sequence, or a lead byte with whatever follows it.
size_t TextCharLength(const std::string& name, size_t i, CodePage code_page) {
  if (code_page == CodePage::k65001) return std::max<size_t>(Utf8SequenceLength(name, i), 1);
  const auto c = static_cast<unsigned char>(name[i]);
  return IsNameLeadByte(c, code_page) && i + 1 < name.size() ? 2 : 1;
}

}  // namespace

std::span<const CodePage> KnownCodePages() { return kCodePageList; }

std::optional<CodePage> ParseCodePage(std::string_view text) {
  for (const CodePageInfo& info : kCodePages) {
    if (NamesNumber(text, info.code_page)) return info.code_page;
    for (std::string_view alias : info.aliases)
      if (!alias.empty() && EqualsIgnoringCase(text, alias)) return info.code_page;
  }
  return std::nullopt;
}

const char* CodePageName(CodePage code_page) { return Info(code_page).name; }

bool IsNameLeadByte(unsigned char c, CodePage code_page) {
  return InRanges(Info(code_page).lead, c);
}

size_t NameCharLength(const std::string& name, size_t i, CodePage code_page) {
  const auto c = static_cast<unsigned char>(name[i]);
  if (!IsNameLeadByte(c, code_page) || i + 1 >= name.size()) return 1;
  const auto next = static_cast<unsigned char>(name[i + 1]);
  return InRanges(Info(code_page).trail, next) ? 2 : 1;
}

std::string NameToUtf8Text(const std::string& name, CodePage code_page) {
  static const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string text;
  for (size_t i = 0; i < name.size();) {
    const size_t len = TextCharLength(name, i, code_page);
    const std::string character = name.substr(i, len);
    if (IsNameText(character, code_page)) {
      text += NameToUtf8(character, code_page);
      i += len;
      continue;
    }
    text += kReplacement;
    // An ASCII byte after a lead byte is a character of its own.
    const bool ascii_follows = len == 2 && static_cast<unsigned char>(name[i + 1]) < 0x80;
    i += ascii_follows ? 1 : len;
  }
  return text;
}

}  // namespace pbx
