#include "archive/extract/paths.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "archive/names/names.h"
#include "archive/names/utf8.h"

namespace pbx {

namespace {

// How the style counts one character of len bytes: outside the basic
// plane UTF-16 needs two units.
size_t UnitLength(size_t len, PathStyle style) {
  if (style == PathStyle::kPosix) return len;
  return len == 4 ? 2 : 1;
}

bool IsSeparatorUnit(const std::string& s, size_t pos, size_t len, PathStyle style) {
  if (len != 1) return false;
  return s[pos] == '/' || (style == PathStyle::kWindows && s[pos] == '\\');
}

char AddedSeparator(PathStyle style) { return style == PathStyle::kWindows ? '\\' : '/'; }

struct Unit {
  size_t pos, len;
};

// The characters of s, each as one unit.
std::vector<Unit> Units(const std::string& s, PathStyle style) {
  std::vector<Unit> units;
  for (size_t i = 0; i < s.size();) {
    size_t len = CharLengthAt(s, i, style);
    units.push_back({i, len});
    i += len;
  }
  return units;
}

bool UnitIs(const std::string& s, const Unit& u, char c) { return u.len == 1 && s[u.pos] == c; }

// True when the units [begin, end) spell "." or "..".
bool IsDotComponent(const std::string& s, const std::vector<Unit>& units, size_t begin,
                    size_t end) {
  size_t n = end - begin;
  if (n < 1 || n > 2) return false;
  for (size_t k = begin; k < end; ++k)
    if (!UnitIs(s, units[k], '.')) return false;
  return true;
}

// Where the path's parts begin, in units: the end of the drive part and
// the beginning of the last component.
struct Split {
  size_t drive_end = 0;
  size_t component_begin = 0;
};

Split SplitPath(const std::string& s, const std::vector<Unit>& u, PathStyle style) {
  Split split;
  if (style == PathStyle::kWindows && u.size() >= 2 && UnitIs(s, u[1], ':')) split.drive_end = 2;
  split.component_begin = split.drive_end;
  for (size_t k = u.size(); k > split.drive_end; --k) {
    if (IsSeparatorUnit(s, u[k - 1].pos, u[k - 1].len, style)) {
      split.component_begin = k;
      break;
    }
  }
  return split;
}

// The bytes of units [from, to).
std::string UnitBytes(const std::string& s, const std::vector<Unit>& u, size_t from, size_t to) {
  const size_t b = from < u.size() ? u[from].pos : s.size();
  const size_t e = to < u.size() ? u[to].pos : s.size();
  return s.substr(b, e - b);
}

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    const char c = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (c != b[i]) return false;
  }
  return i == a.size() && !b[i];
}

// Windows takes these for devices in every folder, whatever follows the
// first dot, and with spaces before it.
bool IsReservedDeviceName(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (EqualsIgnoringAsciiCase(stem, device)) return true;
  if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
    return EqualsIgnoringAsciiCase(stem.substr(0, 3), "COM") ||
           EqualsIgnoringAsciiCase(stem.substr(0, 3), "LPT");
  return false;
}

}  // namespace

size_t CharLengthAt(const std::string& s, size_t i, PathStyle /*style*/) {
  // A sequence that the text cuts short still claims its full length; a
  // byte that starts no sequence is a unit of its own.
  bool cut = false;
  const size_t len = Utf8SequenceLength(s, i, &cut);
  return len == 0 ? 1 : len;
}

size_t PathLength(const std::string& s, PathStyle style) {
  if (style == PathStyle::kPosix) return s.size();
  size_t length = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t len = std::min(CharLengthAt(s, i, style), s.size() - i);
    length += UnitLength(len, style);
    i += len;
  }
  return length;
}

std::string CutWholeChars(const std::string& s, size_t max, PathStyle style) {
  size_t end = 0;
  size_t length = 0;
  while (end < s.size()) {
    const size_t len = CharLengthAt(s, end, style);
    if (end + len > s.size() || length + UnitLength(len, style) > max) break;
    length += UnitLength(len, style);
    end += len;
  }
  return s.substr(0, end);
}

std::string DefaultOutputDir(const std::string& archive_path, PathStyle style) {
  const std::string s = CutWholeChars(archive_path, kMaxArchivePathLookedAt, style);
  const std::vector<Unit> u = Units(s, style);
  const size_t n = u.size();
  const Split split = SplitPath(s, u, style);

  // The last dot of the last component begins the extension; "." and ".."
  // have none.
  size_t name_end = n;
  if (!IsDotComponent(s, u, split.component_begin, n)) {
    for (size_t k = n; k > split.component_begin; --k) {
      if (UnitIs(s, u[k - 1], '.')) {
        name_end = k - 1;
        break;
      }
    }
  }
  // A dot component left over belongs to the directory part.
  size_t name_begin = split.component_begin;
  if (IsDotComponent(s, u, split.component_begin, name_end)) name_begin = name_end;

  const std::string drive = UnitBytes(s, u, 0, split.drive_end);
  const std::string dir =
      CutWholeChars(UnitBytes(s, u, split.drive_end, name_begin), kMaxDirPartOrName, style);
  const std::string name =
      CutWholeChars(UnitBytes(s, u, name_begin, name_end), kMaxDirPartOrName, style);

  std::string result = drive + dir;
  if (!dir.empty()) {
    const std::vector<Unit> du = Units(dir, style);
    if (!IsSeparatorUnit(dir, du.back().pos, du.back().len, style)) result += AddedSeparator(style);
  }
  return result + name;
}

std::optional<std::string> EntryOutputPath(const std::string& dir, const std::string& name,
                                           PathStyle style) {
  std::string path = dir;
  if (!path.empty()) path += AddedSeparator(style);
  path += name;
  if (PathLength(path, style) > kMaxEntryPath) return std::nullopt;
  return path;
}

std::optional<std::string> EntryFilePath(const std::string& dir, const std::string& name,
                                         const std::string& decoded, CodePage code_page,
                                         Cause* refusal) {
  if (const std::optional<Cause> unsafe = UnsafeNameCause(name, kNativePathStyle, code_page)) {
    *refusal = *unsafe;
    return std::nullopt;
  }
  std::optional<std::string> path = EntryOutputPath(dir, decoded);
  if (!path) *refusal = Cause::kPathTooLong;
  return path;
}

std::string LastComponent(const std::string& path, PathStyle style) {
  const std::vector<Unit> u = Units(path, style);
  return UnitBytes(path, u, SplitPath(path, u, style).component_begin, u.size());
}

std::string DirectoryPart(const std::string& path, PathStyle style) {
  const std::vector<Unit> u = Units(path, style);
  return UnitBytes(path, u, 0, SplitPath(path, u, style).component_begin);
}

std::optional<Cause> UnsafeNameCause(const std::string& name, PathStyle style, CodePage code_page) {
  if (name.empty()) return Cause::kNameEmpty;
  if (name == "." || name == "..") return Cause::kNameLeavesFolder;
  // "/" and ":" end no character in any of the code pages, so any such
  // byte is refused: after a lead byte it would make the name undecodable,
  // and its raw bytes would still separate on POSIX.
  if (name.find('/') != std::string::npos) return Cause::kNameHasSeparator;
  if (style == PathStyle::kWindows) {
    if (name.find(':') != std::string::npos) return Cause::kNameHasColon;
    if (IsReservedDeviceName(name)) return Cause::kNameIsDevice;
  }
  // "\" can end a two-byte character (0x95 0x5C, say), so only a character
  // counts; a name without the byte has no such character.
  if (name.find('\\') == std::string::npos) return std::nullopt;
  for (size_t i = 0; i < name.size(); i += NameCharLength(name, i, code_page))
    if (name[i] == '\\') return Cause::kNameHasSeparator;
  return std::nullopt;
}

bool IsSafeEntryName(const std::string& name, PathStyle style, CodePage code_page) {
  return !UnsafeNameCause(name, style, code_page);
}

}  // namespace pbx
