// The silent exception: thrown to leave a handler without a word. The
// error display of either front end drops it without a box.
#pragma once

#include <exception>

namespace pbx::app {

struct EAbort : std::exception {
  const char* what() const noexcept override { return "EAbort"; }
};

}  // namespace pbx::app
