// The system's reasons on POSIX: errno, worded by the C library in the
// user's language where it has one (and it is UTF-8, as the program's
// output is), else in English.
#include <langinfo.h>
#include <locale.h>
#include <string.h>

#include <cerrno>
#include <cstring>

#include "archive/error.h"

namespace pbx {

namespace {

locale_t MessagesLocale() {
  locale_t user = newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "", nullptr);
  if (user && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) return user;
  if (user) freelocale(user);
  return newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, "C", nullptr);
}

}  // namespace

Error LastSystemError(Operation operation, const std::string& path) {
  return SystemError(operation, path, errno);
}

bool AlreadyExists(const Error& error) {
  return error.cause == Cause::kSystem && error.code == EEXIST;
}

std::string SystemErrorText(int code) {
  // Made once and kept: a locale is read from the system's files.
  static const locale_t locale = MessagesLocale();
  return locale ? strerror_l(code, locale) : std::strerror(code);
}

}  // namespace pbx
