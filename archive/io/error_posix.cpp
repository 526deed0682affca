// The system's reasons on POSIX: errno values, kept as they are; the
// catalog words them (catalog/system_text.h).
#include <cerrno>

#include "archive/io/error.h"

namespace pbx {

Error LastSystemError(Operation operation, const std::string& path) {
  return SystemError(operation, path, errno);
}

bool AlreadyExists(const Error& error) {
  return error.cause == Cause::kSystem && error.code == EEXIST;
}

}  // namespace pbx
