// When two names are one file: the key a name is compared by. On Windows
// it is Windows' own comparison (every letter in one case, as its file
// systems compare names, and no trailing dots or spaces); elsewhere ASCII
// letters in one case only, as a file system that ignores case can be
// mounted on any system. The engine, the matcher (on Windows) and pbx's
// check for archives sharing a folder all compare names by it.
#pragma once

#include <string>

namespace pbx {

// The key of a UTF-8 name or path: equal keys, one file.
std::string SameNameKey(const std::string& utf8);

#ifdef _WIN32
// One character in the case Windows' file systems compare names in (the
// upper case of the invariant locale).
wchar_t WindowsCaseOf(wchar_t c);
#endif

}  // namespace pbx
