// Where extracted files go: pure functions over path texts, UTF-8 in both
// styles.
//
//  - kWindows: "\" and "/" both separate, "X:" drive parts, "\" is the
//    separator added; lengths count UTF-16 units, as the system does.
//  - kPosix: "/" is the only separator and the one added, no drive parts;
//    lengths count bytes.
// Either way a character is never split: a UTF-8 sequence is one unit, and
// a byte that starts none is a unit of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "archive/io/error.h"
#include "archive/names/names.h"
#include "archive/format/pbx_limits.h"

namespace pbx {

enum class PathStyle { kWindows, kPosix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::kPosix;
#endif

inline constexpr size_t kMaxArchivePathLookedAt = 260;
inline constexpr size_t kMaxDirPartOrName = 255;
// kMaxEntryPath: pbx_limits.h.

// Length in bytes of the character that starts at s[i] (1 to 4). A lead
// byte whose trail bytes are missing still claims them, so callers can tell
// that it does not fit.
size_t CharLengthAt(const std::string& s, size_t i, PathStyle style);

// The length of s as the style counts it: UTF-16 units or bytes.
size_t PathLength(const std::string& s, PathStyle style);

// The longest prefix of s of at most max length (as PathLength counts)
// that splits no character.
std::string CutWholeChars(const std::string& s, size_t max, PathStyle style);

// The archive path without the extension of its last component.
std::string DefaultOutputDir(const std::string& archive_path, PathStyle style = kNativePathStyle);

// dir, then one separator when dir is not empty, then name; nullopt when the
// result would be longer than kMaxEntryPath.
std::optional<std::string> EntryOutputPath(const std::string& dir, const std::string& name,
                                           PathStyle style = kNativePathStyle);

// What follows the last separator (or the drive part), and what precedes
// it, separator included: "a/b/c.txt" gives "c.txt" and "a/b/".
std::string LastComponent(const std::string& path, PathStyle style = kNativePathStyle);
std::string DirectoryPart(const std::string& path, PathStyle style = kNativePathStyle);

// False for a name (bytes in the code page) that must not become a file in
// the output directory: empty, ".", "..", holding a "/" byte or a "\"
// character; in the Windows style also a ":" or a device name that Windows
// reserves in every folder (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$,
// CONOUT$, with or without an extension).
bool IsSafeEntryName(const std::string& name, PathStyle style = kNativePathStyle,
                     CodePage code_page = CodePage::k932);
// Why IsSafeEntryName refuses a name; nullopt for a safe one.
std::optional<Cause> UnsafeNameCause(const std::string& name, PathStyle style = kNativePathStyle,
                                     CodePage code_page = CodePage::k932);

// The path of an entry's file in dir: from its name's bytes in the code
// page and the name decoded, the tests of the extraction in its order. Or
// why it gets none (*refusal): a name that must not become a file there,
// a path too long.
std::optional<std::string> EntryFilePath(const std::string& dir, const std::string& name,
                                         const std::string& decoded, CodePage code_page,
                                         Cause* refusal);

}  // namespace pbx
