// Code pages through tables made from glibc's iconv as the program was
// built (code_page_table.h), for systems with neither glibc's iconv
// nor Windows' converter, such as WebAssembly: names come out exactly as
// the Linux build gives them, and a name that is no text keeps its bytes
// as there. UTF-8 follows the program's own rule (utf8.h).
#include <optional>

#include "archive/names/code_page_table.h"
#include "archive/names/names.h"
#include "archive/names/utf8.h"

namespace pbx {

namespace {

std::optional<std::string> Decode(const std::string& name, CodePage code_page) {
  if (code_page == CodePage::k65001) return IsUtf8(name) ? std::optional(name) : std::nullopt;
  return CodePageTable::Of(code_page).Decode(name);
}

}  // namespace

bool IsNameText(const std::string& name, CodePage code_page) {
  return Decode(name, code_page).has_value();
}

std::string NameToUtf8(const std::string& name, CodePage code_page) {
  return Decode(name, code_page).value_or(name);
}

bool Utf8ToName(const std::string& utf8, CodePage code_page, std::string* name) {
  if (!IsUtf8(utf8)) return false;
  std::optional<std::string> encoded =
      code_page == CodePage::k65001 ? utf8 : CodePageTable::Of(code_page).Encode(utf8);
  if (!encoded) return false;
  *name = std::move(*encoded);
  return true;
}

}  // namespace pbx
