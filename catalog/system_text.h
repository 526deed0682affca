// The system's own words for an error code of this platform (an errno value
// on POSIX, a GetLastError code on Windows), which the library keeps in an
// Error: system_text_posix.cpp and system_text_win32.cpp.
#pragma once

#include <string>

#include "catalog/language.h"

namespace pbx {

// In the language given where the system has it (else in the one it has),
// on one line.
std::string SystemErrorText(int code, Language language = Language::kEnglish);

}  // namespace pbx
