/*
 * Builds Error values: system failures keep the system's code; the program's own reasons get zero.
 */
#include "archive/io/error.h"

namespace pbx {

Error SystemError(Operation operation, const std::string& path, int code) {
  return {operation, path, Cause::kSystem, code};
}

Error OwnError(Operation operation, const std::string& path, Cause cause) {
  return {operation, path, cause, 0};
}

}  // namespace pbx
