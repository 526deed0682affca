// Code pages through glibc iconv. UTF-8 follows the program's own rule
// (utf8.h): glibc's decoder takes sequences past U+10FFFF.
#include <iconv.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "archive/names/names.h"
#include "archive/names/utf8.h"

namespace pbx {

namespace {

// One iconv descriptor per direction and thread, reset before each use.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != kInvalid) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // False when the descriptor is unusable or some input does not convert.
  bool Convert(const std::string& in, std::string* out) {
    if (cd_ == kInvalid) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out->assign(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out->data();
    size_t dst_left = out->size();
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
    // Flush any shift state; none of the encodings has one, but be exact.
    if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
    out->resize(out->size() - dst_left);
    return true;
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

// glibc's names. "CP932", unlike "SHIFT_JIS", has the NEC and IBM
// extensions that Windows has; "CP936" and "CP949" are glibc's GBK and
// UHC, "CP950" its Big5, which has Windows' additions (the euro sign, the
// box drawings at 0xF9F9).
const char* IconvName(CodePage code_page) {
  switch (code_page) {
    case CodePage::k932: return "CP932";
    case CodePage::k936: return "CP936";
    case CodePage::k949: return "CP949";
    case CodePage::k950: return "CP950";
    case CodePage::k1252: return "CP1252";
    case CodePage::k65001: break;
  }
  return "UTF-8";
}

enum class Direction { kDecode, kEncode };

Converter& ConverterFor(CodePage code_page, Direction direction) {
  thread_local std::map<std::pair<CodePage, Direction>, std::unique_ptr<Converter>> converters;
  std::unique_ptr<Converter>& converter = converters[{code_page, direction}];
  if (!converter) {
    const char* name = IconvName(code_page);
    converter = direction == Direction::kDecode ? std::make_unique<Converter>("UTF-8", name)
                                                : std::make_unique<Converter>(name, "UTF-8");
  }
  return *converter;
}

// Every code page here keeps ASCII as it is (names_test holds iconv to
// that), and most names are ASCII only: they need no conversion.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool Decode(const std::string& name, CodePage code_page, std::string* utf8) {
  if (code_page == CodePage::k65001 || IsAscii(name)) {
    if (!IsUtf8(name)) return false;
    *utf8 = name;
    return true;
  }
  return ConverterFor(code_page, Direction::kDecode).Convert(name, utf8);
}

}  // namespace

bool IsNameText(const std::string& name, CodePage code_page) {
  std::string utf8;
  return Decode(name, code_page, &utf8);
}

std::string NameToUtf8(const std::string& name, CodePage code_page) {
  std::string utf8;
  return Decode(name, code_page, &utf8) ? utf8 : name;
}

bool Utf8ToName(const std::string& utf8, CodePage code_page, std::string* name) {
  if (!IsUtf8(utf8)) return false;
  if (code_page == CodePage::k65001 || IsAscii(utf8)) {
    *name = utf8;
    return true;
  }
  return ConverterFor(code_page, Direction::kEncode).Convert(utf8, name);
}

}  // namespace pbx
