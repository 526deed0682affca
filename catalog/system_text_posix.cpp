// The system's reasons on POSIX: errno, worded by the C library in the
// language asked for: English from the "C" locale, Japanese from a
// Japanese one (which needs the locale and glibc's translations,
// libc-l10n); UTF-8 either way, as the program's output is.
#include "catalog/system_text.h"

#include <locale.h>
#include <string.h>

#include <cstring>
#include <initializer_list>

namespace pbx {

namespace {

// The first of the locales that the system has; nullptr for none.
locale_t FirstLocale(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (locale_t locale = newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, name, nullptr)) return locale;
  }
  return nullptr;
}

// C.UTF-8 translates where LANGUAGE names Japanese, and without the
// Japanese locale installed.
locale_t MessagesLocale(Language language) {
  if (language == Language::kJapanese) return FirstLocale({"ja_JP.UTF-8", "C.UTF-8", "C"});
  return FirstLocale({"C"});
}

}  // namespace

std::string SystemErrorText(int code, Language language) {
  // Made once each and kept: a locale is read from the system's files.
  static const locale_t english = MessagesLocale(Language::kEnglish);
  static const locale_t japanese = MessagesLocale(Language::kJapanese);
  const locale_t locale = language == Language::kJapanese ? japanese : english;
  return locale ? strerror_l(code, locale) : std::strerror(code);
}

}  // namespace pbx
