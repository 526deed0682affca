// The system's reasons on Windows: GetLastError codes, kept as they are;
// the catalog words them (catalog/system_text.h).
#include <windows.h>

#include "archive/io/error.h"

namespace pbx {

Error LastSystemError(Operation operation, const std::string& path) {
  return SystemError(operation, path, static_cast<int>(GetLastError()));
}

bool AlreadyExists(const Error& error) {
  return error.cause == Cause::kSystem &&
         (error.code == ERROR_FILE_EXISTS || error.code == ERROR_ALREADY_EXISTS);
}

}  // namespace pbx
